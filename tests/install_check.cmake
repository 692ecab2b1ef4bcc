# Installs the build into a fresh prefix and checks what lands there, the desktop entry and the
# AppStream metadata with their validators.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DDESKTOP_FILE_VALIDATE=... -DAPPSTREAMCLI=...
#         -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(id org.example.Kestra)
foreach(path bin/kestra bin/kestra-launcher share/kestra/a.txt share/kestra/wav/kestra_1.wav
             share/applications/${id}.desktop share/icons/hicolor/scalable/apps/${id}.svg
             share/metainfo/${id}.metainfo.xml share/man/man6/kestra.6.gz share/man/man6/kestra-launcher.6.gz
             share/doc/kestra/copyright share/doc/kestra/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# Data only: no notes, and the programs only in bin/ (games/ is the Debian package's).
file(GLOB_RECURSE notes ${PREFIX}/share/kestra/*.md)
if(notes OR EXISTS ${PREFIX}/games)
  message(FATAL_ERROR "installed what a player does not need: ${notes} ${PREFIX}/games")
endif()

file(READ ${PREFIX}/share/applications/${id}.desktop entry)
foreach(line "Exec=${PREFIX}/bin/kestra-launcher" "Path=${PREFIX}/share/kestra" "Icon=${id}")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()
file(READ ${PREFIX}/share/metainfo/${id}.metainfo.xml metainfo)
foreach(text "<id>${id}</id>" "<launchable type=\"desktop-id\">${id}.desktop</launchable>"
             "<project_license>MIT</project_license>" "<release version=\"${VERSION}\"")
  string(FIND "${metainfo}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the metadata lacks ${text}")
  endif()
endforeach()
file(READ ${PREFIX}/share/doc/kestra/copyright copyright)
string(FIND "${copyright}" "Permission is hereby granted, free of charge" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the copyright file lacks the licence")
endif()

# The validators, as a software centre and a desktop would read the files. appstreamcli's
# notes of the lowest level ("pedantic") do not fail the validation; warnings do.
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message(FATAL_ERROR "desktop-file-validate or appstreamcli is missing: scripts/deps test installs them")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${id}.desktop
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate:\n${output}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --explain ${PREFIX}/share/metainfo/${id}.metainfo.xml
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate:\n${output}")
endif()
message(STATUS "appstreamcli validate:\n${output}")
file(REMOVE_RECURSE ${PREFIX})
