// Resources compiled into the executable (see cmake/resources.cmake).
#pragma once
#include <cstddef>

namespace krest::resources {

struct Entry {
  const char* name;
  const unsigned char* data;
  std::size_t size;
  bool gzipped;
};

extern const Entry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace krest::resources
