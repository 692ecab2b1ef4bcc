// The Windows types that the layer's shared room speaks in (its hooks hand over window handles,
// tick counts, results and messages): the base types, the handles, and a message. windows.h
// declares the rest of the Win32 subset on top of them; the shared room sees nothing else of
// it.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#ifndef APIENTRY
#define APIENTRY
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t HRESULT;
typedef int INT;
typedef float FLOAT;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef WORD ATOM;
typedef DWORD* LPDWORD;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260

// Handles are distinct opaque pointer types, as on the platform.
#define KESTRA_DECLARE_HANDLE(name) \
  struct name##__;                  \
  typedef struct name##__* name
KESTRA_DECLARE_HANDLE(HWND);
KESTRA_DECLARE_HANDLE(HINSTANCE);
KESTRA_DECLARE_HANDLE(HICON);
KESTRA_DECLARE_HANDLE(HBRUSH);
KESTRA_DECLARE_HANDLE(HMENU);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;
