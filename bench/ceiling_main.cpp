// The machine's ceiling for the tool's work, as a whole process: read the
// NUL-separated input from standard input and split it into records, and,
// given a file of the digests of those records (the tool's digest column,
// each ended by NUL), compute the MD5 value of every digest with one reused
// context. Nothing is digested or formatted. Prints the number of records and
// digests and a checksum of the MD5 values, so no work can be left out.
//
//   ov-bench-ceiling [DIGESTS-FILE] < records

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kBlock = 1 << 20;

// Calls onItem(data, size) for every item of fd ended by sep (and for a last
// unended one). Items may straddle blocks; they are joined in a carry buffer.
template <typename OnItem>
bool forEachItem(int fd, char sep, OnItem onItem) {
  auto buffer = std::make_unique<char[]>(kBlock);
  std::unique_ptr<char[]> carry;
  size_t carrySize = 0;
  size_t carryCapacity = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), kBlock);
    if (got < 0) return false;
    if (got == 0) break;
    const char* p = buffer.get();
    const char* end = p + got;
    while (p < end) {
      const char* hit = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
      const char* stop = hit != nullptr ? hit : end;
      const size_t size = static_cast<size_t>(stop - p);
      if (hit != nullptr && carrySize == 0) {
        onItem(p, size);
      } else {
        if (carrySize + size > carryCapacity) {
          const size_t grown = (carrySize + size) * 2;
          auto bigger = std::make_unique<char[]>(grown);
          if (carrySize > 0) std::memcpy(bigger.get(), carry.get(), carrySize);
          carry = std::move(bigger);
          carryCapacity = grown;
        }
        std::memcpy(carry.get() + carrySize, p, size);
        carrySize += size;
        if (hit != nullptr) {
          onItem(carry.get(), carrySize);
          carrySize = 0;
        }
      }
      p = hit != nullptr ? hit + 1 : end;
    }
  }
  if (carrySize > 0) onItem(carry.get(), carrySize);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t records = 0;
  uint64_t recordBytes = 0;
  if (!forEachItem(0, '\0', [&](const char*, size_t size) {
        ++records;
        recordBytes += size;
      })) {
    std::perror("read");
    return 1;
  }

  uint64_t digests = 0;
  uint64_t checksum = 0;
  if (argc > 1) {
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[1]);
      return 1;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = forEachItem(fd, '\0', [&](const char* data, size_t size) {
      EVP_DigestInit_ex(ctx, md, nullptr);
      EVP_DigestUpdate(ctx, data, size);
      EVP_DigestFinal_ex(ctx, value, &length);
      uint64_t id = 0;
      for (int i = 0; i < 8; ++i) id = (id << 8) | value[i];
      checksum ^= id;
      ++digests;
    });
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
    ::close(fd);
    if (!ok) {
      std::perror(argv[1]);
      return 1;
    }
  }
  std::printf("records %" PRIu64 " bytes %" PRIu64 " digests %" PRIu64 " checksum %016" PRIx64 "\n",
              records, recordBytes, digests, checksum);
  return 0;
}
