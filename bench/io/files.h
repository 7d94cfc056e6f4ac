// The files a run reads and writes. Scripts, panel layouts, modules and
// sound files come in; traces, pictures, sound mixes and run statuses go
// out. Every error names the file and gives the system's reason, "-" stands
// for standard input or standard output, and no output is written over a
// file that the same run reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench::io {

// A file that cannot be read or written: "cannot write out.trace: No space
// left on device".
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-": standard input for an input, standard output for an output.
bool IsStandardStream(const std::filesystem::path& file);

// The system's words for an error number (errno).
std::string SystemReason(int error);

// Reads a whole file; "-" reads standard input. Throws FileError for a file
// that is missing, unreadable, a folder, or larger than `limit` bytes.
std::string ReadFile(const std::filesystem::path& file, uint64_t limit = uint64_t{64} << 20);

// The text without the UTF-8 byte-order mark that some editors put first.
std::string_view WithoutByteOrderMark(std::string_view text);

// An output written as it is made, through a buffer of its own. A write
// that fails is kept as the output's error and the rest is dropped: callers
// look at error() between steps of the run (a write may happen inside a
// gauge's call into the host, where nothing may be thrown), and Close()
// throws it.
class OutputFile {
 public:
  // Creates or empties `file`; "-" is standard output. Throws FileError.
  // `what` names the output in its errors: "cannot write the report r.html: ...".
  explicit OutputFile(const std::filesystem::path& file, std::string what = {});
  // Closes what Close() did not; an error then goes unreported.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  // Hands what is held to the system; false once the output has failed.
  bool Flush();
  // Writes `bytes` at `offset` of the file, after flushing (a header written
  // last). Standard output cannot: false, with the error kept.
  bool WriteAt(uint64_t offset, std::string_view bytes);
  // Flushes and closes; throws FileError for the first failure.
  void Close();

  // "cannot write FILE: REASON" for the first failure, or empty.
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }
  // The output as a stream: it goes bad once a write has failed.
  std::ostream& stream() { return stream_; }
  const std::filesystem::path& path() const { return path_; }
  // The name in messages: the path, or "standard output", after what the
  // output is when the constructor was told.
  std::string name() const;
  bool standardOutput() const { return ownsFd_ == false; }
  uint64_t bytesWritten() const { return written_ + used_; }

  // For a run that ends because a gauge crashed or hung: hands the system
  // every complete line held, with nothing but its write call, so that it
  // may be called from a signal handler.
  void WriteHeldLines() noexcept;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& file) : file_(file) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return file_.Flush() ? 0 : -1; }

   private:
    OutputFile& file_;
  };

  bool WriteOut(const char* data, size_t size);
  void Fail(int error);

  std::filesystem::path path_;
  std::string what_;
  int fd_ = -1;
  bool ownsFd_ = true;
  std::unique_ptr<char[]> buffer_;
  static constexpr size_t kBufferSize = 1 << 16;
  size_t used_ = 0;
  volatile size_t complete_ = 0;  // bytes of the buffer up to its last line end
  uint64_t written_ = 0;          // bytes handed to the system
  std::string error_;
  Buffer streamBuffer_{*this};
  std::ostream stream_{&streamBuffer_};
};

// Writes a whole file at once (a picture); "-" is standard output. Throws
// FileError naming the file, after `what` it is when given ("the report").
void WriteFile(const std::filesystem::path& file, std::string_view bytes, std::string what = {});

// The files a run reads, so that none of its outputs is written over one.
class Inputs {
 public:
  // `what` says what the file is to the run: "the script", "a module".
  void Add(const std::filesystem::path& file, std::string what);
  // Throws FileError when `output` is one of the inputs (the same file by
  // another name too), or a folder.
  void CheckOutput(const std::filesystem::path& output) const;

 private:
  std::vector<std::pair<std::filesystem::path, std::string>> files_;
};

}  // namespace bench::io
