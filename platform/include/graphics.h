// The game's graphics and input layer.
//
// One software canvas serves every backend: pictures are 32-bit pixel buffers, every drawing
// operation below writes pixels into the window's framebuffer, and a backend only presents the
// finished frame. The names and argument orders are the ones the game calls.
//
// Owned by: platform (canvas.cpp implements the functions here). Backends post their input to
// the shared input state (core/input.h), which queues the messages below. Called only from the
// game's main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Colours are 0x00BBGGRR.
using COLORREF = std::uint32_t;

inline constexpr COLORREF BLACK = 0x000000;
inline constexpr COLORREF RED = 0x0000AA;
inline constexpr COLORREF GREEN = 0x00AA00;
inline constexpr COLORREF YELLOW = 0x55FFFF;
inline constexpr COLORREF LIGHTGRAY = 0xAAAAAA;
inline constexpr COLORREF LIGHTMAGENTA = 0xFF55FF;
inline constexpr COLORREF WHITE = 0xFFFFFF;

// Background modes for text.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Raster operation: plain copy.
inline constexpr unsigned long SRCCOPY = 0x00CC0020;

// Message kinds carried by ExMessage::message.
inline constexpr unsigned short WM_KEYDOWN = 0x0100;
inline constexpr unsigned short WM_KEYUP = 0x0101;
inline constexpr unsigned short WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned short WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned short WM_LBUTTONUP = 0x0202;
inline constexpr unsigned short WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned short WM_RBUTTONUP = 0x0205;
inline constexpr unsigned short WM_MOUSEWHEEL = 0x020A;

// Message filters for peekmessage.
inline constexpr unsigned char EX_MOUSE = 1;
inline constexpr unsigned char EX_KEY = 2;
inline constexpr unsigned char EX_ALL = 0xFF;

// One window input message.
struct ExMessage {
    unsigned short message = 0;  // WM_* kind, 0 for none
    short x = 0;                 // pointer position in window pixels (mouse messages)
    short y = 0;
    short wheel = 0;           // wheel delta (WM_MOUSEWHEEL)
    unsigned char vkcode = 0;  // virtual-key code (WM_KEYDOWN, WM_KEYUP)
};

// A picture: width x height pixels, 0x00RRGGBB in memory order of rows (top row first).
// Created empty (0 x 0); keeps whatever is loaded or copied into it. A loaded picture keeps the
// checked file and is decoded when its pixels are first read, so that a program starts without
// decoding pictures it has not shown yet. Copies share their pixels (and one decode) until one of
// them is written to.
class IMAGE {
public:
    IMAGE() = default;
    IMAGE(int width, int height);

    int getwidth() const { return width_; }
    int getheight() const { return height_; }
    void resize(int width, int height);

    // Pixel access for the canvas and for tests. Pixels are 0x00RRGGBB.
    std::uint32_t* data();
    const std::uint32_t* data() const;
    std::uint32_t pixel(int x, int y) const { return data()[static_cast<std::size_t>(y) * width_ + x]; }

    // A checked PNG file that becomes the picture, scaled to width x height, when its pixels
    // are first read.
    void load_later(std::shared_ptr<const std::vector<std::uint8_t>> png, int width, int height);
    // Still that file: its pixels not yet read.
    bool pending() const;

private:
    struct Pixels;

    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<Pixels> pixels_;
};

// Loads the PNG file at `file` (a UTF-8 path, relative to the working directory or absolute),
// scaled to exactly width x height. Works before the window is open. On failure the picture is
// left as it was.
void loadimage(IMAGE* img, const char* file, int width, int height);
// The same for a PNG file held in memory.
void loadimage(IMAGE* img, const unsigned char* png, std::size_t size, int width, int height);

// Opens the window (width x height client area). The close box ends the program with status 0.
void initgraph(int width, int height, int flags = 0);
// Closes the window.
void closegraph();

void settextcolor(COLORREF color);
void setbkmode(int mode);

// Copies the whole picture with its top-left at (x, y); pixels outside the window are clipped.
void putimage(int x, int y, const IMAGE* img, unsigned long rop = SRCCOPY);
// Copies width x height pixels of the window at (x, y) into img.
void getimage(IMAGE* img, int x, int y, int width, int height);

// Fills the whole window with the background colour (black).
void cleardevice();

// Writes UTF-8 text with its top-left at (x, y) in the built-in font; clipped at the window's edge.
void outtextxy(int x, int y, const char* text);

COLORREF getfillcolor();
void setfillcolor(COLORREF color);

// Filled rectangle from (left, top) to (right, bottom), both inclusive, with elliptic corners of
// ellipse_width x ellipse_height; no outline.
void solidroundrect(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height);

// Batch drawing: between Begin and Flush nothing reaches the window. FlushBatchDraw presents the
// frame and then, when less than 1/120 s has passed since the previous present, waits for the rest.
void BeginBatchDraw();
void FlushBatchDraw();
void EndBatchDraw();

// Never waits. Moves the oldest queued message accepted by `filter` into *msg and returns true;
// with none queued returns false and leaves *msg unchanged.
bool peekmessage(ExMessage* msg, unsigned char filter = EX_ALL, bool removemsg = true);

// Modal box with a prompt, an edit field, OK and (unless only_ok) Cancel. On OK copies the typed
// UTF-8 text into buffer (at most maxcount - 1 bytes, zero-terminated) and returns true.
bool InputBox(char* buffer, int maxcount, const char* prompt = nullptr, const char* title = nullptr,
              const char* default_text = nullptr, int width = 0, int height = 0, bool only_ok = true);
