# The browser build: the libraries scripts/web-deps built for WebAssembly, and how the two
# programs are linked and put on the page (docs/browser.md). Included by the top CMakeLists
# under emscripten's toolchain.
set(KESTRA_WEB_PREFIX "" CACHE PATH "Where scripts/web-deps installed the browser's libraries")
if(NOT EXISTS "${KESTRA_WEB_PREFIX}/lib/pkgconfig/sdl2.pc")
  message(FATAL_ERROR "KESTRA_WEB_PREFIX (${KESTRA_WEB_PREFIX}) holds no libraries: build with scripts/web")
endif()
# Only the prefix's pkg-config files, never the machine's (they describe Linux libraries). Set
# here, not in the environment, so that the launcher's picture tool (built for this machine
# during the build) sees the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTRA_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH "${KESTRA_WEB_PREFIX}")
set(ZLIB_LIBRARY "${KESTRA_WEB_PREFIX}/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "${KESTRA_WEB_PREFIX}/include" CACHE PATH "" FORCE)
set(KESTRA_TESTS OFF CACHE BOOL "The tests run on Linux; the browser's in its own suite" FORCE)

# emscripten's linker runs Node.js helpers whose modules (acorn) Debian keeps in its own folder,
# which Node.js does not search by itself.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Built for size: every byte is downloaded before the first picture (both compiling and
# linking, where emscripten's optimiser runs).
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")

set(kestra_browser_dir ${CMAKE_CURRENT_LIST_DIR})
set(kestra_site ${CMAKE_BINARY_DIR}/site)

# The fonts each program asks for (win32/src/browser/font_lookup.cpp has the same table), from
# Debian's fonts-wine and fonts-dejavu-core: the game's Tahoma; the launcher's MS Sans Serif,
# whose bitmap sizes its bold labels do not have, so they take the sans face in bold, as on
# Linux (its regular weight, 0.4 MB compressed, no text of the launcher uses).
set(kestra_game_fonts /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf)
set(kestra_launcher_fonts /usr/share/wine/fonts/ms_sans_serif.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)

# target: a program; factory: the name of its module's factory function; the rest: the
# --preload-file arguments of its data (each a SHELL: option, which CMake does not merge).
function(kestra_browser_program target factory)
  set(data ${ARGN})
  set_target_properties(${target} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${kestra_site})
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=${factory} -sENVIRONMENT=web
    # The programs' own loops never return to the browser: every wait unwinds to the page and
    # resumes (layer/src/browser/host.cpp); a message box waits for the page's dialog.
    -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['kestra_wait','kestra_message_box']" -sASYNCIFY_STACK_SIZE=65536
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','addRunDependency','removeRunDependency','callMain']"
    --js-library ${kestra_browser_dir}/library_kestra.js
    ${data})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kestra_browser_dir}/library_kestra.js)
endfunction()

function(kestra_browser_fonts out)
  set(args)
  foreach(font ${ARGN})
    get_filename_component(name ${font} NAME)
    list(APPEND args "SHELL:--preload-file ${font}@/fonts/${name}")
  endforeach()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

# The page beside the programs.
function(kestra_browser_site)
  kestra_browser_fonts(game_fonts ${kestra_game_fonts})
  kestra_browser_program(kestra createKestra
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/data" "SHELL:--exclude-file *.md" ${game_fonts})
  kestra_browser_fonts(launcher_fonts ${kestra_launcher_fonts})
  kestra_browser_program(kestra-launcher createLauncher ${launcher_fonts})
  file(GLOB page_files CONFIGURE_DEPENDS ${kestra_browser_dir}/page/*)
  set(copies)
  foreach(file ${page_files})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${kestra_site}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${kestra_site}/${name}
      DEPENDS ${file})
    list(APPEND copies ${kestra_site}/${name})
  endforeach()
  add_custom_target(kestra-page ALL DEPENDS ${copies})
endfunction()
