// A bare SDL2 + OpenGL 3.3 core window, one clear and one swap: the floor that the game's
// start-up (build/bin/startup_bench) is measured against, on the same display and driver.
// --triangle: one flat triangle drawn with the smallest shader pair as well, for the cost of
// a first draw alone (on llvmpipe it compiles the shaders to machine code with LLVM).
//   build/bin/bare_window_bench [--runs N]   medians of N fresh processes (5) of both kinds
//   build/bin/bare_window_bench --once [--triangle] [--maps]   (--maps: resident memory by mapping)
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_memory.h"
#include "repeat_runs.h"

namespace {

using bench::peakMb;

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

void drawTriangle() {
  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER,
                                  "#version 330 core\n"
                                  "layout(location = 0) in vec2 position;\n"
                                  "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n"));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                  "#version 330 core\n"
                                  "out vec4 colour;\n"
                                  "void main() { colour = vec4(1.0, 1.0, 0.0, 1.0); }\n"));
  glLinkProgram(program);
  glUseProgram(program);
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
  GLuint vertexArray = 0, buffer = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

int repeat(const char* self, int runs) {
  std::printf("load average %s\n", bench::loadAverage().c_str());
  std::fflush(stdout);
  for (const char* kind : {"bare", "triangle"}) {
    std::vector<std::string> once = {self, "--once"};
    if (std::strcmp(kind, "triangle") == 0) once.push_back("--triangle");
    std::vector<std::map<std::string, double>> results;
    for (int i = 0; i < runs; ++i) results.push_back(bench::runOnce(once, {}, kind));
    bench::printMedians(kind, results);
  }
  std::printf("load average %s\n", bench::loadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool triangle = false, once = false, maps = false;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--triangle") == 0) triangle = once = true;
    if (std::strcmp(argv[i], "--once") == 0) once = true;
    if (std::strcmp(argv[i], "--maps") == 0) maps = once = true;
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (!once) return repeat(argv[0], runs);
  auto start = std::chrono::steady_clock::now();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window) return 1;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return 1;
  glClearColor(0, 0, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (triangle) drawTriangle();
  SDL_GL_SwapWindow(window);
  glFinish();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s startup_ms=%.1f peak_rss_mb=%.1f\n", triangle ? "triangle" : "bare", ms, peakMb());
  if (maps) bench::printMappings();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
