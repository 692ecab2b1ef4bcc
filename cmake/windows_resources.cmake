# The Windows programs' resources: the game's icon and the version information that Explorer's
# properties and the task manager show. Included by game/ and launcher/ in a Windows build only
# (the Linux build has no resources).
#
# The icon is the Linux desktop icon's picture (launcher/data/org.example.Kestra.svg), rasterised
# on the building machine at the sizes Windows asks for: 16 to 64 pixels as 32-bit bitmaps with
# alpha, which every Windows reads, and 256 as PNG for the large views. The same picture and the
# same Debian tools give the same bytes.
enable_language(RC)

find_program(KESTRA_RSVG_CONVERT rsvg-convert)
find_program(KESTRA_ICOTOOL icotool)
if(NOT KESTRA_RSVG_CONVERT OR NOT KESTRA_ICOTOOL)
  message(FATAL_ERROR "The Windows programs' icon needs rsvg-convert and icotool "
    "(Debian's librsvg2-bin and icoutils; scripts/deps windows installs them)")
endif()

set(KESTRA_ICON_PICTURE ${PROJECT_SOURCE_DIR}/launcher/data/org.example.Kestra.svg)
set(KESTRA_ICON_BITMAP_SIZES 16 24 32 48 64)
set(KESTRA_ICON_PNG_SIZE 256)

# "Copyright (c) <year> <holders>", as the licence says it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KESTRA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT KESTRA_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()

# Gives `target`, a program of the calling folder, the icon and its version information;
# `description` is the file description Windows shows for it. One program a folder: the icon is
# drawn into the folder's build folder.
function(kestra_windows_resources target description)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/kestra.ico)
  set(frames ${CMAKE_CURRENT_BINARY_DIR}/icon)
  set(draw "")
  set(bitmaps "")
  foreach(size ${KESTRA_ICON_BITMAP_SIZES} ${KESTRA_ICON_PNG_SIZE})
    list(APPEND draw COMMAND ${KESTRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${frames}/${size}.png
      ${KESTRA_ICON_PICTURE})
  endforeach()
  foreach(size ${KESTRA_ICON_BITMAP_SIZES})
    list(APPEND bitmaps ${frames}/${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${frames}
    ${draw}
    COMMAND ${KESTRA_ICOTOOL} -c -o ${icon} ${bitmaps} -r ${frames}/${KESTRA_ICON_PNG_SIZE}.png
    DEPENDS ${KESTRA_ICON_PICTURE}
    COMMENT "Drawing the icon of ${target}")

  set(KESTRA_RC_ICON ${icon})
  set(KESTRA_RC_DESCRIPTION ${description})
  set(KESTRA_RC_NAME ${target})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${rc} @ONLY)
  # windres reads the icon's bytes: a new icon makes new resources.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${icon})
  target_sources(${target} PRIVATE ${rc})
endfunction()
