# Makes the Debian package from the build tree, checks it with lintian and unpacks it into a
# scratch root (dpkg -x: nothing is installed on the machine) for package_e2e_test.
#   cmake -DBUILD_DIR=... -DOUT=... -DLINTIAN=... -P package_check.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND cpack -G DEB -B ${OUT} WORKING_DIRECTORY ${BUILD_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB deb ${OUT}/kestra_*.deb)
if(NOT result EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()

execute_process(COMMAND dpkg-deb -f ${deb} Package Section Depends OUTPUT_VARIABLE control)
foreach(text "Package: kestra" "Section: games" "libsdl2-2.0-0" "fonts-wine" "fonts-wqy-microhei" "xdg-utils" "libgl1-mesa-dri")
  string(FIND "${control}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's control fields lack ${text}:\n${control}")
  endif()
endforeach()

execute_process(COMMAND dpkg -x ${deb} ${OUT}/root RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed")
endif()
foreach(program kestra kestra-launcher)
  execute_process(COMMAND file -b ${OUT}/root/usr/games/${program} OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES ", stripped")
    message(FATAL_ERROR "usr/games/${program} is not a stripped program: ${kind}")
  endif()
endforeach()

# The entry names the installed paths, not CPack's staging folder.
file(READ ${OUT}/root/usr/share/applications/org.example.Kestra.desktop entry)
foreach(line "Exec=/usr/games/kestra-launcher" "Path=/usr/share/kestra")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the packaged desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

# No errors and no warnings; lintian's notes of lower levels are listed in the README.
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing: scripts/deps test installs it")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${deb}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian:\n${output}${errors}")
endif()
message(STATUS "lintian:\n${output}")
