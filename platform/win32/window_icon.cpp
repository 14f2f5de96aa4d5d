/*
 * Turns an XPM picture, held as an array of strings, into a Windows icon. The header string gives
 * the sizes, the colour strings fill a palette indexed by character, and the pixel rows are looked
 * up in it to fill a 32-bit bitmap. A malformed header or colour gives a null icon, which the
 * monitor window accepts.
 */
#include "platform/win32/window_icon.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace trevanqo::platform::win32 {

namespace {

#include "trevanqo_icon_xpm.h"

// Reads four numbers separated by spaces; fewer than four is a failure, and text after the fourth
// is ignored.
bool read_numbers(std::string_view text, int (&numbers)[4]) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int& n : numbers) {
        while (at < end && *at == ' ') ++at;
        auto [next, error] = std::from_chars(at, end, n);
        if (error != std::errc()) return false;
        at = next;
    }
    return true;
}

// "#RRGGBB" as 0xAARRGGBB, opaque; "None" as transparent.
bool read_colour(std::string_view text, std::uint32_t& colour) {
    // The entry ". c #FF8000" yields the value "#FF8000" and the colour 0xFFFF8000. Colour names
    // other than None are refused.
    std::size_t c = text.find(" c ");
    if (c == std::string_view::npos) return false;
    std::string_view value = text.substr(c + 3);
    if (value == "None") {
        colour = 0;
        return true;
    }
    if (value.size() != 7 || value[0] != '#') return false;
    unsigned rgb = 0;
    auto [next, error] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
    colour = 0xFF000000u | rgb;
    return error == std::errc() && next == value.data() + 7;
}

}  // namespace

HICON icon_from_xpm(std::span<const char* const> xpm) {
    int header[4];  // width, height, colours, characters per pixel
    if (xpm.empty() || !read_numbers(xpm[0], header) || header[3] != 1) return nullptr;
    const int width = header[0], height = header[1], colours = header[2];
    // One header, then the colours, then the rows: 5 colours and 32 rows need 38 strings. The
    // loops below index by these counts without further checks.
    if (xpm.size() != static_cast<std::size_t>(1 + colours + height)) return nullptr;
    std::uint32_t palette[256] = {};
    for (int i = 0; i < colours; ++i) {
        std::string_view entry = xpm[1 + i];
        if (entry.empty() || !read_colour(entry, palette[static_cast<unsigned char>(entry[0])])) return nullptr;
    }

    // A top-down 32-bit picture with alpha, and an all-zero mask: the
    // alpha channel alone says what is transparent.
    BITMAPV5HEADER format{};
    format.bV5Size = sizeof format;
    format.bV5Width = width;
    // Negative means top-down, so the first XPM row is also the first row in memory.
    format.bV5Height = -height;
    format.bV5Planes = 1;
    format.bV5BitCount = 32;
    format.bV5Compression = BI_BITFIELDS;
    format.bV5RedMask = 0x00FF0000;
    format.bV5GreenMask = 0x0000FF00;
    format.bV5BlueMask = 0x000000FF;
    format.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        std::string_view row = xpm[1 + colours + y];
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = x < static_cast<int>(row.size()) ? palette[static_cast<unsigned char>(row[x])] : 0;
    }
    // CreateBitmap wants rows padded to 16 bits: a width of 17 gives 32 / 16 * 2 = 4 bytes per
    // row.
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>((width + 15) / 16 * 2 * height), 0);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect makes its own copies, so both bitmaps are deleted whether or not it
    // succeeded. The caller owns the icon.
    DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    return icon;
}

HICON create_monitor_icon() { return icon_from_xpm(trevanqo); }

}  // namespace trevanqo::platform::win32
