// What the GDI+ canvas backend offers beyond platform/canvas.h, for Windows-side
// tools and tests: reading and saving the back buffer of the last frame, so
// that a frame drawn with a null device context (nothing presented) can still
// be checked pixel by pixel or looked at as a PNG.
#pragma once

#include "platform/frame_diff.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canvas {

// Writes the back buffer (straight alpha) as a PNG file. False when there is
// no back buffer yet or GDI+ has no PNG encoder.
bool SaveBackBufferPng(const std::wstring& path);

// One back-buffer pixel as 0xAARRGGBB with straight (not premultiplied)
// alpha; 0 outside the buffer or before the first frame.
uint32_t BackBufferPixel(int x, int y);

// Size of the back buffer in device pixels (0 before the first frame).
int BackBufferWidth();
int BackBufferHeight();

// Frames are drawn from recorded calls, only where they differ from the
// previous frame's (see canvas_win32.cpp). With this on, every frame is drawn
// completely, as the reference the cached frames must equal.
void RedrawEverything(bool on);
// Device pixels the last frame drew: its dirty rectangles' area, or the whole
// buffer.
long long PixelsDrawnLastFrame();
// Whether calls redrawn as in the previous frame are blended from captures of
// themselves; the first frame proves that this blend gives GDI+'s own pixels
// on this system, and otherwise GDI+ draws every call.
bool BlendsCapturedCalls();
// Calls the last frame blended from captures rather than drew through GDI+.
int CallsBlendedLastFrame();
// Bytes the captures hold now (the scratch layer they are drawn on, one
// back buffer's size, comes on top).
long long CapturedBytes();
// Bytes of the scratch layer captures are drawn on: one back buffer's size,
// or none where the blend was not proven.
long long ScratchBytes();
// Glows (FillGlow) are laid down from sprites of themselves where the first
// frame proved that this gives GDI+'s pixels to one level per channel.
bool DrawsGlowsFromSprites();
int GlowsFromSpritesLastFrame();
long long GlowSpritesMade(); // since StartGraphics
// The device pixels each glow of the last frame can change: the only ones
// where a glow from its sprite may be one level from GDI+'s own.
std::vector<PixelRect> GlowReachesLastFrame();
// Device pixels the last frame presented into its device context.
long long PixelsPresentedLastFrame();
// For tests: the next frame proves the blends again, and with `failing` the
// proofs see other pixels than GDI+'s, as on a system where the canvas's own
// blend is not GDI+'s: every call is then drawn through GDI+.
void ProveBlendsAgain(bool failing);
// The back buffer's premultiplied pixels, row by row (empty without a DIB).
std::vector<uint32_t> BackBufferCopy();

// How many GDI+ calls have failed since StartGraphics. A frame never stops on
// a failed call, so this is how a test or tool notices one.
int FailedGraphicsCalls();

// Time spent in each drawing call of platform/canvas.h, for the frame
// benchmark. Turning counting on starts it over; while it is off (always, in
// the launcher) a call costs one test more.
struct PrimitiveTime {
    const char* name; // the canvas function, such as "FillRoundRect"
    double milliseconds;
    long calls;
};
void CountPrimitiveTime(bool on);
// What was counted, most time first. A call made inside another counted one
// (a fill while BeginFrame rebuilds the static layer) counts for the outer.
std::vector<PrimitiveTime> PrimitiveTimes();

} // namespace canvas
