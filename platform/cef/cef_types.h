// CEF's plain geometry types (in device-independent pixels).
#ifndef PLATFORM_CEF_CEF_TYPES_H_
#define PLATFORM_CEF_CEF_TYPES_H_

struct CefPoint {
  int x = 0;
  int y = 0;
  CefPoint() = default;
  CefPoint(int x, int y) : x(x), y(y) {}
  void Set(int new_x, int new_y) {
    x = new_x;
    y = new_y;
  }
  friend bool operator==(const CefPoint&, const CefPoint&) = default;
};

struct CefSize {
  int width = 0;
  int height = 0;
  CefSize() = default;
  CefSize(int width, int height) : width(width), height(height) {}
  void Set(int new_width, int new_height) {
    width = new_width;
    height = new_height;
  }
  // Negative sizes count as empty: both (0,5) and (-3,4) are empty.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const CefSize&, const CefSize&) = default;
};

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefRect() = default;
  CefRect(int x, int y, int width, int height)
      : x(x), y(y), width(width), height(height) {}
  void Set(int new_x, int new_y, int new_width, int new_height) {
    x = new_x;
    y = new_y;
    width = new_width;
    height = new_height;
  }
  // Like CefSize, a rect with a zero or negative side is empty. Contains is then false for every
  // point.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  // Whether the point lies inside; the right and bottom edges are outside.
  bool Contains(int px, int py) const {
    // For CefRect(10,10,5,5), (10,10) and (14,14) are inside, while (15,12) is outside because x +
    // width is 15.
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  friend bool operator==(const CefRect&, const CefRect&) = default;
};

#endif  // PLATFORM_CEF_CEF_TYPES_H_
