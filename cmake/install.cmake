# Installation: both programs, the game's data folder, the launcher's desktop entry, icon and
# AppStream metadata, the man pages, the licence and the changelog, in the places GNUInstallDirs
# names.
include(GNUInstallDirs)

set(KESTRA_ID org.example.Kestra)  # reverse-DNS under a domain reserved for examples: see README
set(KESTRA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kestra)
# Everything but the programs and the desktop entry that starts them.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME data)

# The programs and the desktop entry, in bin/ (component "programs"), or in games/ as Debian
# wants a game's programs (component "games", which only the package installs). A program
# started outside its data folder finds it at ../share/kestra from its own folder either way;
# the entry starts the launcher in the data folder all the same. The entry is written when
# installing, so that it names the prefix installed to (cmake --install --prefix), without
# DESTDIR; each prefix and folder has its own copy in the build tree, so that installs to two
# prefixes at once do not mix.
function(kestra_install_programs folder component)
  install(TARGETS kestra kestra-launcher RUNTIME DESTINATION ${folder} COMPONENT ${component} ${ARGN})
  install(CODE "
    set(KESTRA_INSTALLED_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${folder}/kestra-launcher\")
    set(KESTRA_INSTALLED_DATA \"\${CMAKE_INSTALL_PREFIX}/${KESTRA_DATA_DIR}\")
    string(MD5 prefix_key \"\${CMAKE_INSTALL_PREFIX}/${folder}\")
    set(entry \"${PROJECT_BINARY_DIR}/desktop-entries/\${prefix_key}/${KESTRA_ID}.desktop\")
    configure_file(\"${PROJECT_SOURCE_DIR}/launcher/data/${KESTRA_ID}.desktop.in\" \"\${entry}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE FILES \"\${entry}\")
  " COMPONENT ${component} ${ARGN})
endfunction()
kestra_install_programs(${CMAKE_INSTALL_BINDIR} programs)
kestra_install_programs(games games EXCLUDE_FROM_ALL)

# The data only: notes on how the data was made (*.md) stay in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${KESTRA_DATA_DIR} PATTERN "*.md" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/launcher/data/${KESTRA_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The metadata names the home page only when the build names a real one (the default is a
# placeholder that leads nowhere).
set(KESTRA_METAINFO_URL "")
if(NOT KESTRA_HOME_PAGE STREQUAL KESTRA_HOME_PAGE_PLACEHOLDER)
  set(KESTRA_METAINFO_URL "  <url type=\"homepage\">${KESTRA_HOME_PAGE}</url>\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/launcher/data/${KESTRA_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${KESTRA_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${KESTRA_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and the changelog compressed as Debian wants them: the most, without a time stamp.
function(kestra_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()
foreach(page kestra.6 kestra-launcher.6)
  kestra_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
kestra_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)

# The licence, in the machine-readable form of a Debian copyright file: its text is LICENSE's,
# each line indented, blank lines as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*The Kestra developers\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/doc/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kestra
Comment: The MIT licence, which this format calls Expat.

Files: *
Copyright: 2026 The Kestra developers
License: Expat

License: Expat
 ${licence}
")
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
