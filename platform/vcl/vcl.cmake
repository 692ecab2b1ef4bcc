# The VCL subset of the launcher (application, borderless form, image and label): its sources in
# one list, with the back end that draws it: sdl (SDL's 2D renderer, on the platform layer) or gdi
# (GDI, in the Windows build, which has none of the layer).
function(kestra_vcl_library backend)
  set(vcl ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(kestra_vcl STATIC
    ${vcl}/src/application.cpp
    ${vcl}/src/controls.cpp
    ${vcl}/src/forms.cpp
    ${vcl}/src/graphics.cpp
    ${vcl}/src/${backend}/${backend}_form.cpp
    ${vcl}/src/${backend}/${backend}_paint.cpp)
  target_include_directories(kestra_vcl PUBLIC ${vcl}/include)
endfunction()
