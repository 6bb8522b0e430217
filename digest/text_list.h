#pragma once

// A list of byte strings kept in one buffer: the texts end to end and the
// end offset of each. A list of many short entries (a stop-word list read
// from a file can hold millions) then costs its bytes and four more per
// entry, not a string object and an allocation per entry.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ov::digest {

class TextList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    // The entry whose end offset is at `end`, starting at byte `begin`.
    const_iterator(const char* bytes, const uint32_t* end, uint32_t begin)
        : bytes_(bytes), end_(end), begin_(begin) {}

    std::string_view operator*() const { return std::string_view(bytes_ + begin_, *end_ - begin_); }
    const_iterator& operator++() {
      begin_ = *end_++;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return end_ == o.end_; }

   private:
    // The walk keeps the running start offset, so that a loop over the
    // entries reads each end offset once.
    const char* bytes_ = nullptr;
    const uint32_t* end_ = nullptr;
    uint32_t begin_ = 0;
  };

  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) push_back(text);
  }
  template <typename Range>
  static TextList from(const Range& texts) {
    TextList list;
    for (const auto& text : texts) list.push_back(std::string_view(text));
    return list;
  }

  // Appends text. The offsets are 32-bit: a list is refused past 4 GiB.
  void push_back(std::string_view text) {
    if (text.size() > kMaxBytes - bytes_.size()) throw std::length_error("text list over 4 GiB");
    bytes_.append(text);
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }
  // Gives back the spare capacity of a list that is done growing.
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_.data() + begin, ends_[i] - begin);
  }
  const_iterator begin() const { return const_iterator(bytes_.data(), ends_.data(), 0); }
  const_iterator end() const { return const_iterator(bytes_.data(), ends_.data() + ends_.size(), 0); }

  // The entries as separate strings, for callers that want them so.
  std::vector<std::string> strings() const { return std::vector<std::string>(begin(), end()); }

  bool operator==(const TextList& o) const { return ends_ == o.ends_ && bytes_ == o.bytes_; }

 private:
  static constexpr size_t kMaxBytes = UINT32_MAX;

  std::string bytes_;
  std::vector<uint32_t> ends_;
};

}  // namespace ov::digest
