cmake_minimum_required(VERSION 3.25)
# Checks that kestra.exe and kestra-launcher.exe in PROGRAMS (a folder) carry the game's icon and
# their version information: an icon group and a version resource in the resource table, and in
# the version's strings the product "Kestra", the project's VERSION and the program's own file
# name. Run with cmake -DOBJDUMP=... -DPROGRAMS=... -DVERSION=... -P.

# The hexadecimal form of `text` in UTF-16LE, as the version resource keeps its strings.
function(utf16_hex text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

foreach(name kestra kestra-launcher)
  set(program ${PROGRAMS}/${name}.exe)
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "no ${program}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${program}")
  endif()
  # The type table's entries are the least indented: RT_GROUP_ICON is 14, RT_VERSION 16.
  foreach(type "0x00000e:icon group" "0x000010:version resource")
    string(REPLACE ":" ";" type "${type}")
    list(GET type 0 id)
    list(GET type 1 what)
    if(NOT dump MATCHES "\n[0-9a-f]+   Entry: ID: ${id},")
      message(FATAL_ERROR "${program} has no ${what}")
    endif()
  endforeach()

  # Each string of the version is its key, a terminating zero, padding to four bytes, then its
  # value and a terminating zero.
  file(READ ${program} bytes HEX)
  foreach(pair "ProductName=Kestra" "ProductVersion=${VERSION}" "FileVersion=${VERSION}"
      "OriginalFilename=${name}.exe")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    utf16_hex("${key}" key_hex)
    utf16_hex("${value}" value_hex)
    if(NOT bytes MATCHES "${key_hex}0000(0000)?${value_hex}0000")
      message(FATAL_ERROR "${program}'s version information has no ${key} \"${value}\"")
    endif()
  endforeach()
  message(STATUS "${program}: icon and version ${VERSION}")
endforeach()
