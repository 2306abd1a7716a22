#ifndef TOLVAR_FUZZINPUT_H
#define TOLVAR_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tolvar
{

/** Reads the fuzzer's bytes as a stream of small choices. Past the end every
 *  read gives 0, so that every input, however short, describes a problem:
 *  the fuzzer's mutations then move between problems instead of being
 *  rejected. */
class FuzzInput
{
  public:
    FuzzInput(uint8_t const* data, size_t size) : data_(data), size_(size), pos_(0) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    /** A choice among 0..count-1. */
    int32_t pick(int32_t count) { return count <= 1 ? 0 : byte() % count; }
    /** A value in [-1, 1) with 16 bits of resolution. */
    double unit()
    {
      uint16_t const v = static_cast<uint16_t>(byte() | (byte() << 8));
      return v / 32768. - 1.;
    }
    bool exhausted() const { return pos_ >= size_; }

  private:
    uint8_t const* data_;
    size_t size_;
    size_t pos_;
};

} // namespace Tolvar

#endif
