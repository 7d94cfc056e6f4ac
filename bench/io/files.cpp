/*
 * Reads and writes the run's files through the system's raw file calls, with a Windows branch and
 * a POSIX branch behind the same four small helpers. ReadFile pulls a whole file or standard input
 * into a string in 64 KiB reads, refusing folders and anything past its limit. OutputFile gathers
 * writes in a buffer of its own and hands them to WriteAll when the buffer fills, on Flush, on
 * WriteAt and on Close; the first failure is kept in error_, every later write is dropped, and
 * Close throws it. complete_ marks the end of the last whole line held, so WriteHeldLines can hand
 * out only complete lines. Inputs records the files a run reads so that CheckOutput can refuse an
 * output that is one of them.
 */
#include "bench/io/files.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bench::io {

namespace {

#if defined(_WIN32)
int OpenForWriting(const std::filesystem::path& file) {
  return _wopen(file.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}
long long WriteSome(int fd, const char* data, size_t size) {
  // Windows' _write takes an unsigned count, so one call hands over at most 1 GiB; WriteAll loops
  // for the rest.
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}
bool SeekTo(int fd, uint64_t offset) { return _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0; }
int CloseFile(int fd) { return _close(fd); }
constexpr int kStandardOutput = 1;
#else
int OpenForWriting(const std::filesystem::path& file) {
  // O_CLOEXEC keeps the descriptor out of child processes; the 0666 mode is still narrowed by the
  // process umask.
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long long WriteSome(int fd, const char* data, size_t size) { return ::write(fd, data, size); }
bool SeekTo(int fd, uint64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }
int CloseFile(int fd) { return ::close(fd); }
constexpr int kStandardOutput = STDOUT_FILENO;
#endif

// Hands `size` bytes to the system; the error number, or 0.
int WriteAll(int fd, const char* data, size_t size) {
  // A short write advances data and loops for the remainder, and EINTR retries the same call, so 0
  // is returned only once every byte was taken.
  while (size > 0) {
    const long long written = WriteSome(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and reports no error would otherwise spin forever, so it ends the
    // loop as a full device.
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

std::string ShownName(const std::filesystem::path& file, const char* standard) {
  return IsStandardStream(file) ? std::string(standard) : file.string();
}

}  // namespace

// Only the one-character path "-" counts; "./-" or "--" name ordinary files.
bool IsStandardStream(const std::filesystem::path& file) { return file.native().size() == 1 && file.native()[0] == '-'; }

std::string SystemReason(int error) {
  const char* text = std::strerror(error);
  // Falls back to the bare number when strerror gives no text.
  return text != nullptr ? text : "error " + std::to_string(error);
}

std::string ReadFile(const std::filesystem::path& file, uint64_t limit) {
  const std::string name = ShownName(file, "standard input");
  std::error_code error;
  // Only a named path is checked; standard input goes straight to reading.
  if (!IsStandardStream(file)) {
    const auto status = std::filesystem::status(file, error);
    if (error) throw FileError("cannot read " + name + ": " + error.message());
    // Caught before opening, so a folder gets its own message rather than a read error.
    if (std::filesystem::is_directory(status)) {
      throw FileError("cannot read " + name + ": it is a folder, not a file");
    }
  }
  std::FILE* in = IsStandardStream(file) ? stdin :
#if defined(_WIN32)
      _wfopen(file.wstring().c_str(), L"rb");
#else
      std::fopen(file.c_str(), "rb");
#endif
  if (in == nullptr) throw FileError("cannot read " + name + ": " + SystemReason(errno));
#if defined(_WIN32)
  // Windows opens standard input in text mode, which would change line ends; binary mode keeps the
  // bytes as they are.
  if (in == stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string text;
  char buffer[65536];
  int failure = 0;
  while (true) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    text.append(buffer, got);
    // The size is checked after each append, so with a 1000-byte limit a 2000-byte file throws
    // after its first read, while a limit of exactly 2000 passes because the test is strictly
    // greater; the message gives the limit in whole megabytes, rounded down.
    if (text.size() > limit) {
      if (in != stdin) std::fclose(in);
      throw FileError("cannot read " + name + ": it is larger than " +
                      std::to_string(limit >> 20) + " MB");
    }
    // A short read ends the loop at end of file or on an error; ferror tells them apart, and EIO
    // is reported when errno was left at zero.
    if (got < sizeof buffer) {
      if (std::ferror(in)) failure = errno != 0 ? errno : EIO;
      break;
    }
  }
  // Standard input is never closed, only files this function opened.
  if (in != stdin) std::fclose(in);
  if (failure != 0) throw FileError("cannot read " + name + ": " + SystemReason(failure));
  return text;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  // Only the full three-byte mark at the very start is removed; two of its bytes, or a mark
  // further in, stay.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

OutputFile::OutputFile(const std::filesystem::path& file, std::string what)
    : path_(file), what_(std::move(what)), buffer_(new char[kBufferSize]) {
  // Flushing std::cout first keeps text already written through iostreams ahead of these raw
  // writes to the same descriptor; ownsFd_ false means the descriptor is never closed and WriteAt
  // refuses it.
  if (IsStandardStream(file)) {
    std::cout.flush();
    fd_ = kStandardOutput;
    ownsFd_ = false;
#if defined(_WIN32)
    _setmode(fd_, _O_BINARY);
#endif
    return;
  }
  std::error_code error;
  // An error from is_directory is ignored here; opening reports whatever is wrong with the path.
  if (std::filesystem::is_directory(file, error)) {
    throw FileError("cannot write " + name() + ": it is a folder");
  }
  fd_ = OpenForWriting(file);
  if (fd_ < 0) throw FileError("cannot write " + name() + ": " + SystemReason(errno));
}

// An output that Close already closed has fd_ -1 and is left alone; otherwise a flush failure is
// only recorded, never thrown from here.
OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  Flush();
  if (ownsFd_) CloseFile(fd_);
}

std::string OutputFile::name() const {
  const std::string shown = ShownName(path_, "standard output");
  // With what_ "the report" and path r.html this gives "the report r.html".
  return what_.empty() ? shown : what_ + " " + shown;
}

void OutputFile::Fail(int error) {
  // Only the first failure is kept, so the reported reason is the one that stopped the output.
  if (error_.empty()) error_ = "cannot write " + name() + ": " + SystemReason(error);
}

bool OutputFile::WriteOut(const char* data, size_t size) {
  // Once failed, nothing more reaches the file.
  if (!error_.empty()) return false;
  const int error = WriteAll(fd_, data, size);
  if (error != 0) {
    Fail(error);
    return false;
  }
  // written_ counts bytes the system took; WriteAt seeks back to it as the file's end.
  written_ += size;
  return true;
}

void OutputFile::Write(std::string_view bytes) {
  if (!error_.empty() || fd_ < 0) return;
  // With kBufferSize 65536, 60000 bytes held and 10000 new ones, the 60000 are flushed and the
  // 10000 go into the emptied buffer; new bytes over 32768 bypass the buffer and go straight out,
  // and bytes that still fit are only copied.
  if (used_ + bytes.size() > kBufferSize) {
    if (!Flush()) return;
    if (bytes.size() > kBufferSize / 2) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  // Only now may a crash report hand these bytes out.
  const size_t lineEnd = bytes.rfind('\n');
  // complete_ becomes the buffer length up to and including the last newline of these bytes: 5
  // bytes held plus "ab\ncd" gives used_ 10, lineEnd 2, complete_ 10 - (5 - 2 - 1) = 8; bytes with
  // no newline leave the earlier line end in place.
  if (lineEnd != std::string_view::npos) complete_ = used_ - (bytes.size() - lineEnd - 1);
}

bool OutputFile::Flush() {
  // With nothing held this only reports whether the output is still good.
  if (used_ == 0) return error_.empty();
  const size_t size = used_;
  // A crash report from here on finds nothing held: what follows is the
  // system's to write.
  complete_ = 0;
  // used_ is cleared before the write, so held bytes are dropped rather than kept for another try
  // when the write fails.
  used_ = 0;
  return WriteOut(buffer_.get(), size);
}

bool OutputFile::WriteAt(uint64_t offset, std::string_view bytes) {
  if (!Flush()) return false;
  // A stream cannot seek, so patching earlier bytes needs a file this output opened.
  if (!ownsFd_) {
    if (error_.empty()) error_ = "cannot write " + name() + ": it must be a file, not a stream";
    return false;
  }
  // The end of the file so far; after the patch the position returns there so later Writes append
  // instead of overwriting.
  const uint64_t end = written_;
  if (!SeekTo(fd_, offset)) {
    Fail(errno);
    return false;
  }
  const int error = WriteAll(fd_, bytes.data(), bytes.size());
  // When the patch was written but seeking back failed, errno from the seek is the one kept.
  if (error != 0 || !SeekTo(fd_, end)) {
    Fail(error != 0 ? error : errno);
    return false;
  }
  return true;
}

// fd_ becomes -1, so a second Close or the destructor writes nothing more, yet a kept error is
// thrown again on each Close.
void OutputFile::Close() {
  if (fd_ >= 0) {
    Flush();
    // A failed close can carry a delayed write error, so it is recorded like any other.
    if (ownsFd_ && CloseFile(fd_) != 0) Fail(errno);
    fd_ = -1;
  }
  if (!error_.empty()) throw FileError(error_);
}

// complete_ is read once and only WriteAll is used, with its error ignored, so nothing here
// allocates or throws.
void OutputFile::WriteHeldLines() noexcept {
  const size_t size = complete_;
  if (fd_ < 0 || size == 0 || !error_.empty()) return;
  WriteAll(fd_, buffer_.get(), size);
  // Cleared so that a second call writes nothing more.
  complete_ = 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  // An eof argument asks for no character to be stored; not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  file_.Write(std::string_view(&byte, 1));
  // Returning eof once the output has failed sets the stream's badbit.
  return file_.failed() ? traits_type::eof() : c;
}

std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
  file_.Write(std::string_view(s, static_cast<size_t>(n)));
  // Returning 0 tells the stream nothing was taken, which sets its badbit.
  return file_.failed() ? 0 : n;
}

// Close sets fd_ to -1 before it throws, so out's destructor does no second flush.
void WriteFile(const std::filesystem::path& file, std::string_view bytes, std::string what) {
  OutputFile out(file, std::move(what));
  out.Write(bytes);
  out.Close();
}

void Inputs::Add(const std::filesystem::path& file, std::string what) {
  // Standard input is not recorded: "-" as an output is standard output, never the same file.
  if (!IsStandardStream(file)) files_.emplace_back(file, std::move(what));
}

void Inputs::CheckOutput(const std::filesystem::path& output) const {
  if (IsStandardStream(output)) return;
  std::error_code error;
  // The error from is_directory is ignored; only a folder that is surely one is refused here.
  if (std::filesystem::is_directory(output, error)) {
    throw FileError("cannot write " + output.string() + ": it is a folder");
  }
  for (const auto& [input, what] : files_) {
    std::error_code ignored;
    // equivalent compares the files themselves, so another spelling of the path, a "." segment or
    // a symlink to an input all match; an output that does not exist yet matches nothing, and the
    // error that brings is ignored.
    if (std::filesystem::equivalent(input, output, ignored)) {
      throw FileError("will not write " + output.string() + ": it is " + what +
                      " of this run, which would be lost");
    }
  }
}

}  // namespace bench::io
