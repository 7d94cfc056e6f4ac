// The stand-ins for the Windows services, held to what the click sound and a
// real Windows rely on: RIFF chunk reading, the window and registry of the
// world, and the software sound device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/no_case.h"
#include "platform/host_world.h"
#include "platform/wave_fixtures.h"
#include "platform/windows_services.h"

namespace {

namespace fs = std::filesystem;
using wavefix::Bytes;
using wavefix::Chunk;
using wavefix::PcmFormat;
using wavefix::Riff;

// Chunk ids the tests search for. mmioFOURCC packs four characters into a little-endian 32-bit
// code, the same order the RIFF reader uses when it assembles the words it reads, so a found id
// compares equal to these constants.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// This is the only registry path TestWorld answers for. RegOpenKeyExA reaches it through
// HasRegistryKey, which compares the path without regard to case.
constexpr const char* kHostKey = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\7.0";

// A world of the test's own making.
class TestWorld : public platform::HostWorld {
 public:
  // ConnectWorld holds a single global pointer. The layer's window, registry, clock and Played
  // calls all go to the most recently built TestWorld, and destroying any TestWorld disconnects
  // whichever world is connected.
  TestWorld() { platform::ConnectWorld(this); }
  // Pending RefuseNext counts and the buffer turn live in file-scope state in host_world.cpp, not
  // in the world. Clearing them here keeps one test's faults from reaching the next test.
  ~TestWorld() override {
    platform::ConnectWorld(nullptr);
    platform::ResetFaults();
  }

  // Tests flip these switches to make the window or the key vanish while the world stays
  // connected.
  bool window = true;
  bool key = true;
  // Keys must be lower-case because RegistryValue looks them up with FoldedCase of the requested
  // name. For example, a query for "PLAYERNAME" finds "playername".
  std::map<std::string, std::string> values;  // lower-case names
  // This is the host clock read by layer::Now. Time moves only when a test assigns this field.
  double seconds = 0.0;
  // One Played call as recorded: a copy of the bytes handed over, the buffer's whole size, and the
  // clock reading at that moment.
  struct Heard {
    Bytes bytes;
    uint32_t bufferBytes;
    double at;
  };
  std::vector<Heard> heard;

  // The class is compared without case, so the check holds whatever case the caller passed.
  bool HasWindow(std::string_view windowClass) const override {
    return window && base::SameNoCase(windowClass, "fs98main");
  }
  bool HasRegistryKey(std::string_view path) const override {
    return key && base::SameNoCase(path, kHostKey);
  }
  // A missing key and a missing name both give nullopt, and RegQueryValueExA turns either into
  // ERROR_FILE_NOT_FOUND.
  std::optional<std::string> RegistryValue(std::string_view path,
                                           std::string_view name) const override {
    if (!HasRegistryKey(path)) return std::nullopt;
    auto it = values.find(base::FoldedCase(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  double Seconds() const override { return seconds; }
  // The bytes are copied out of sound.data at once, so the record stays readable after the test
  // releases the buffer.
  void Played(const platform::PlayedSound& sound) override {
    heard.push_back({Bytes(sound.data, sound.data + sound.bytes), sound.bufferBytes, seconds});
  }
};

// A fresh folder for the test's files, removed afterwards.
class Folder {
 public:
  // A random number in the name keeps separate runs from sharing a folder.
  Folder() {
    std::random_device entropy;
    path_ = fs::temp_directory_path() / ("platform-test-" + std::to_string(entropy()));
    fs::create_directories(path_);
  }
  // Destructors still run when an ASSERT ends a test early, so the folder and all it holds are
  // removed either way.
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  // Any parent folders in the name are created first, so "Sound/Click.WAV" lands in a subfolder.
  // The full path comes back as text for Open.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }

 private:
  fs::path path_;
};

// mmioOpenA takes a non-const LPSTR, hence the copy. It rejects every flag except read access,
// MMIO_ALLOCBUF and the sharing bits.
HMMIO Open(const std::string& name) {
  std::string text = name;
  return mmioOpenA(text.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
}

// ---------------------------------------------------------------------------
// RIFF files

TEST(RiffFile, ReadsTheChunksOfAPcmFileWithEitherFormSize) {
  // 50 frames of 16-bit mono make 100 bytes, an even data size, so no pad byte follows the data
  // chunk.
  const Bytes samples = wavefix::ClickSamples16(50);
  for (bool extraSize : {false, true}) {
    SCOPED_TRACE(extraSize ? "18-byte fmt" : "16-byte fmt");
    Folder folder;
    const Bytes format = PcmFormat(1, 22050, 16, extraSize);
    const std::string file = folder.Write("click.wav", Riff("WAVE", {{"fmt ", format}, {"data", samples}}));
    HMMIO h = Open(file);
    ASSERT_NE(h, nullptr);

    MMCKINFO riff{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, mmioFOURCC('R', 'I', 'F', 'F'));
    // mmioDescend sets dwDataOffset to the header position plus 8, even for a RIFF chunk. After
    // the 4-byte id and 4-byte size, that offset points at the form type.
    EXPECT_EQ(riff.dwDataOffset, 8u);  // the form type's offset
    MMCKINFO chunk{};
    chunk.ckid = kFmt;
    ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(chunk.cksize, format.size());
    // 12 bytes of RIFF header and form type, plus the fmt chunk's own 8-byte header, give 20.
    EXPECT_EQ(chunk.dwDataOffset, 20u);
    // Eighteen bytes whatever the chunk holds: a 16-byte chunk gives the
    // next chunk's first two bytes.
    uint8_t record[18];
    ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(record), 18), 18);
    EXPECT_EQ(0, std::memcmp(record, format.data(), format.size()));
    if (!extraSize) {
      EXPECT_EQ(0, std::memcmp(record + 16, "da", 2));
    }
    // mmioAscend seeks to dwDataOffset plus cksize, plus one if the size is odd. This undoes the
    // 18-byte read's overrun in the 16-byte case and lands on the data chunk's header.
    ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
    chunk.ckid = kData;
    ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    ASSERT_EQ(chunk.cksize, samples.size());
    Bytes read(samples.size());
    EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(read.data()), static_cast<LONG>(read.size())),
              static_cast<LONG>(samples.size()));
    EXPECT_EQ(read, samples);
    // mmioRead clears the end-of-file state and returns the short count (0 here) rather than -1.
    EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(read.data()), 4), 0);  // the end: no error
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  }
}

TEST(RiffFile, SkipsOddChunksAndTheirPadBytes) {
  Folder folder;
  // 101 bytes is an odd size, so a pad byte follows the data chunk.
  const Bytes samples = wavefix::RampSamples8(101);
  // JUNK (5 bytes) and "cue " (3 bytes) are odd too. Each skip inside mmioDescend must add the pad
  // byte to reach the next header.
  const std::string file = folder.Write(
      "padded.wav", Riff("WAVE", {{"JUNK", {1, 2, 3, 4, 5}}, {"fmt ", PcmFormat(1, 11025, 8)},
                                  {"cue ", {9, 9, 9}}, {"data", samples}, {"note", {7}}}));
  HMMIO h = Open(file);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{};
  riff.fccType = kWave;
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO chunk{};
  chunk.ckid = kFmt;
  ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // 12 for the RIFF header and type, then 8 + 5 + 1 for JUNK with its pad, then 8 for fmt's
  // header: 34 in all.
  EXPECT_EQ(chunk.dwDataOffset, 12u + 8u + 6u + 8u);  // after JUNK, its pad byte and fmt's header
  ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
  chunk.ckid = kData;
  ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  ASSERT_EQ(chunk.cksize, 101u);
  Bytes read(101);
  ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(read.data()), 101), 101);
  EXPECT_EQ(read, samples);
  // Ascending from the odd data chunk steps over its pad byte onto "note".
  ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
  MMCKINFO next{};
  // Flags of 0 mean no search, so mmioDescend returns whatever chunk comes next.
  ASSERT_EQ(mmioDescend(h, &next, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(next.ckid, mmioFOURCC('n', 'o', 't', 'e'));
  mmioClose(h, 0);
}

TEST(RiffFile, FindsNothingThatIsNotThere) {
  const Bytes samples = wavefix::ClickSamples16(20);
  const Bytes format = PcmFormat(1, 22050, 16);
  struct Case {
    const char* what;
    Bytes file;
    bool riffFound;
    bool fmtFound;
    bool dataFound;  // searched for after the "fmt " chunk
  };
  // A RIFF chunk whose size ends before the data chunk that follows it.
  Bytes shortRiff = Riff("WAVE", {{"fmt ", format}});
  // A bare chunk appended after the RIFF chunk, whose declared size stops before it. The data
  // search then hits the parent-end check in mmioDescend.
  const Bytes dataChunk = wavefix::ChunkBytes({"data", samples});
  shortRiff.insert(shortRiff.end(), dataChunk.begin(), dataChunk.end());
  // Each case records how far the search should get. The data search starts after ascending out of
  // fmt, so "data before fmt" finds nothing. In the last case, the skip over JUNK's declared size
  // lands beyond both the RIFF chunk and the file.
  const std::vector<Case> cases = {
      {"not a RIFF file", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'}, false, false, false},
      {"an empty file", {}, false, false, false},
      {"a cut RIFF header", {'R', 'I', 'F', 'F', 4, 0}, false, false, false},
      {"not a WAVE form", Riff("AVI ", {{"fmt ", format}, {"data", samples}}), false, false, false},
      {"data before fmt", Riff("WAVE", {{"data", samples}, {"fmt ", format}}), true, true, false},
      {"no data", Riff("WAVE", {{"fmt ", format}}), true, true, false},
      {"no fmt", Riff("WAVE", {{"data", samples}}), true, false, false},
      {"data outside the RIFF chunk", shortRiff, true, true, false},
      {"a data size past the end", Riff("WAVE", {{"JUNK", {1}, 0x7ffffff0u}, {"fmt ", format}}), true,
       false, false},
  };
  // Comparing the open-file count before and after shows that every handle opened here is closed
  // again, even when searches fail.
  const int openBefore = platform::TakeCensus().openFiles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    HMMIO h = Open(folder.Write("sound.wav", c.file));
    // Even empty or non-RIFF files open: mmioOpenA checks only that a regular file exists, and
    // mmioDescend judges the content.
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = kWave;
    const bool riffFound = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
    EXPECT_EQ(riffFound, c.riffFound);
    if (riffFound) {
      MMCKINFO chunk{};
      chunk.ckid = kFmt;
      const bool fmtFound = mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
      EXPECT_EQ(fmtFound, c.fmtFound);
      if (fmtFound) {
        ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
        chunk.ckid = kData;
        EXPECT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR, c.dataFound);
      }
    }
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(platform::TakeCensus().openFiles, openBefore);
}

TEST(RiffFile, ADataChunkLongerThanTheFileReadsWhatThereIs) {
  Folder folder;
  const Bytes samples = wavefix::ClickSamples16(500);
  // The third field gives the chunk a declared size of 4000 bytes, while only 500 frames, or 1000
  // bytes, are written.
  HMMIO h = Open(folder.Write("cut.wav", Riff("WAVE", {{"fmt ", PcmFormat(1, 22050, 16)},
                                                      {"data", samples, 4000u}})));
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{};
  riff.fccType = kWave;
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO chunk{};
  chunk.ckid = kData;
  ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.cksize, 4000u);
  Bytes read(4000);
  // cksize reports the declared 4000, but mmioRead returns only the 1000 bytes the file holds, not
  // an error.
  EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(read.data()), 4000), 1000);
  mmioClose(h, 0);
}

TEST(RiffFile, OpensFileNamesTheWindowsWay) {
  const int openBefore = platform::TakeCensus().openFiles;
  Folder folder;
  // ResolveFileName splits on either slash and lets MatchInFolder find entries differing only in
  // case. Doubled separators give empty names that are skipped, and "." is kept as is.
  folder.Write("Sound/Click.WAV", {1, 2, 3});
  const std::string base = folder.path().string();
  // Backslashes separate folders; names match without regard to case.
  for (const std::string& name : {base + "\\Sound\\click.wav", base + "/SOUND/CLICK.wav",
                                  base + "\\\\sound\\.\\Click.WAV"}) {
    SCOPED_TRACE(name);
    HMMIO h = Open(name);
    ASSERT_NE(h, nullptr);
    char bytes[3] = {};
    EXPECT_EQ(mmioRead(h, bytes, 3), 3);
    EXPECT_EQ(bytes[2], 3);
    mmioClose(h, 0);
  }
  // MatchInFolder falls back to the exact path when no entry matches, and is_regular_file then
  // fails.
  EXPECT_EQ(Open(base + "\\Sound\\missing.wav"), nullptr);
  EXPECT_EQ(Open(base + "\\Sound"), nullptr);  // a folder is no file
  std::string name = base + "\\Sound\\click.wav";
  // 0x1 lands in the access bits, which must equal MMIO_READ.
  EXPECT_EQ(mmioOpenA(name.data(), nullptr, 0x1 /* write */), nullptr);
  EXPECT_EQ(mmioOpenA(nullptr, nullptr, MMIO_READ), nullptr);
  // A null handle fails the IsOpen check, so it yields -1 or an error code without being
  // dereferenced.
  EXPECT_EQ(mmioRead(nullptr, name.data(), 1), -1);
  EXPECT_NE(mmioClose(nullptr, 0), MMSYSERR_NOERROR);
  // None of the failed opens above was counted.
  EXPECT_EQ(platform::TakeCensus().openFiles, openBefore);
}

// ---------------------------------------------------------------------------
// The host's window and registry key

TEST(HostWindow, IsFoundWhileTheWorldHasIt) {
  {
    TestWorld world;
    HWND window = FindWindowA("FS98MAIN", nullptr);
    EXPECT_NE(window, nullptr);
    // Both spellings return the same handle: the one static window object that FindWindowA hands
    // out.
    EXPECT_EQ(FindWindowA("fs98main", nullptr), window);
    EXPECT_EQ(FindWindowA("OTHER", nullptr), nullptr);
    world.window = false;
    EXPECT_EQ(FindWindowA("FS98MAIN", nullptr), nullptr);
  }
  // TestWorld's destructor has disconnected the world, so FindWindowA sees no world.
  EXPECT_EQ(FindWindowA("FS98MAIN", nullptr), nullptr);  // no world, no window
}

TEST(HostRegistry, AnswersAsTheRealRegistryDoes) {
  TestWorld world;
  world.values["playername"] = "Pilot";
  world.values["path"] = "C:\\FS98";
  // Each successful open adds one to the census, and each RegCloseKey takes one away.
  const int keysBefore = platform::TakeCensus().openKeys;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(platform::TakeCensus().openKeys, keysBefore + 1);

  DWORD size = 0;
  // With data null, only the size is written: "Pilot" is 5 characters plus the terminating zero.
  EXPECT_EQ(RegQueryValueExA(key, "PLAYERNAME", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);  // the text and its terminating zero
  char block[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // "C:\\FS98" is 7 characters and needs 8 bytes. A size of 7 is one short, so the call reports
  // the needed size and leaves block untouched.
  size = 7;
  EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, nullptr, reinterpret_cast<LPBYTE>(block), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  // Retried with the size now 8, the call succeeds. "Path" still matches the stored "path" without
  // regard to case.
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<LPBYTE>(block), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(block, "C:\\FS98");
  EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // RegCloseKey removes the handle from the open set, so later use is refused by IsOpenKey.
  EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(platform::TakeCensus().openKeys, keysBefore);

  world.key = false;
  // RegOpenKeyExA sets *result to null before any check, so key is null after the failure.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

// ---------------------------------------------------------------------------
// The software sound device

WAVEFORMATEX Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  // Block size is channels × bits / 8, and byte rate is rate × block size; the device refuses
  // formats where these disagree. For example, 1 channel of 16 bits at 22050 Hz gives 2-byte
  // blocks and 44100 bytes a second.
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

DSBUFFERDESC Description(DWORD bytes, WAVEFORMATEX* format) {
  DSBUFFERDESC d{};
  // dwSize is filled from sizeof so the device's size check passes; the RefusesWhatItCannotPlay
  // test shows a size of 12 is refused.
  d.dwSize = sizeof d;
  d.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  d.dwBufferBytes = bytes;
  d.lpwfxFormat = format;
  return d;
}

class SoundDevice : public ::testing::Test {
 protected:
  // The census is taken before the device exists, for TearDown to compare. The cooperative level
  // must be set before CreateSoundBuffer succeeds.
  void SetUp() override {
    before = platform::TakeCensus();
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(FindWindowA("FS98MAIN", nullptr), DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // The device and buffer counts must return to their starting values, so each test must release
    // every buffer it made.
    device->Release();
    EXPECT_EQ(platform::TakeCensus().devices, before.devices);
    EXPECT_EQ(platform::TakeCensus().buffers, before.buffers);
  }

  // A buffer holding `bytes`, written through a lock from offset 0.
  IDirectSoundBuffer* Filled(const Bytes& bytes, WAVEFORMATEX format) {
    // With a buffer turn set, even a lock from 0 comes in two parts. The copy then continues into
    // p2 from bytes.data() + n1.
    DSBUFFERDESC d = Description(static_cast<DWORD>(bytes.size()), &format);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    EXPECT_EQ(buffer->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, bytes.data(), n1);
    if (p2 != nullptr) std::memcpy(p2, bytes.data() + n1, n2);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    return buffer;
  }

  // As a member, the world stays connected from before SetUp until after TearDown.
  TestWorld world;
  platform::Census before;
  IDirectSound* device = nullptr;
};

TEST_F(SoundDevice, TakesBuffersOfFourBytesUpToItsLimitOnly) {
  WAVEFORMATEX format = Format(1, 11025, 8);
  // The values sit on either side of the smallest and largest accepted sizes, and include the
  // largest DWORD.
  for (DWORD bytes : {0u, 1u, 3u, 4u, 5u, DSBSIZE_MAX + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bytes);
    DSBUFFERDESC d = Description(bytes, &format);
    // The pointer starts non-null, so the failure branch proves CreateSoundBuffer writes null into
    // it rather than leaving it alone.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&d);  // overwritten
    const HRESULT result = device->CreateSoundBuffer(&d, &buffer, nullptr);
    if (bytes >= DSBSIZE_MIN && bytes <= DSBSIZE_MAX) {
      ASSERT_EQ(result, DS_OK);
      buffer->Release();
    } else {
      EXPECT_NE(result, DS_OK);
      EXPECT_EQ(buffer, nullptr);
    }
  }
}

TEST_F(SoundDevice, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    void (*change)(DSBUFFERDESC&, WAVEFORMATEX&);
  };
  const Case cases[] = {
      {"a compressed format", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wFormatTag = 2; }},
      {"no channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nChannels = 0; }},
      {"12-bit samples", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wBitsPerSample = 12; }},
      {"a rate of 50 Hz", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nSamplesPerSec = 50; f.nAvgBytesPerSec = 100; }},
      {"a wrong block size", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nBlockAlign = 3; }},
      {"a wrong byte rate", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nAvgBytesPerSec += 1; }},
      {"no format", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.lpwfxFormat = nullptr; }},
      {"a description of the wrong size", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwSize = 12; }},
      {"the primary buffer", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags |= 0x1; }},
      {"an unknown capability", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags |= 0x80000000u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a valid 64-byte, 22050 Hz, 16-bit mono description and changes one
    // thing, so any refusal comes from that change. The 50 Hz case also sets the byte rate to 100,
    // 50 × 2, so only the rate is wrong.
    WAVEFORMATEX format = Format(1, 22050, 16);
    DSBUFFERDESC d = Description(64, &format);
    c.change(d, format);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_NE(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST(SoundDeviceSetUp, NeedsTheHostWindowAndALevelBeforeBuffers) {
  TestWorld world;
  const int devicesBefore = platform::TakeCensus().devices;
  IDirectSound* device = nullptr;
  // Without the fixture, this test sees the device before it has any cooperative level.
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  WAVEFORMATEX format = Format(1, 22050, 16);
  DSBUFFERDESC d = Description(64, &format);
  IDirectSoundBuffer* buffer = nullptr;
  EXPECT_NE(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);  // no level yet
  HWND window = FindWindowA("FS98MAIN", nullptr);
  // A null window, level 0 and level 5 are all refused. Only DSSCL_NORMAL with the main window is
  // accepted here.
  EXPECT_NE(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  EXPECT_NE(device->SetCooperativeLevel(window, 0), DS_OK);
  EXPECT_NE(device->SetCooperativeLevel(window, 5), DS_OK);
  EXPECT_EQ(device->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
  buffer->Release();
  device->Release();

  GUID other{1, 2, 3, {4}};
  // Only the default device, a null GUID, can be created. On failure the out pointer is set to
  // null.
  EXPECT_NE(DirectSoundCreate(&other, &device, nullptr), DS_OK);
  EXPECT_EQ(device, nullptr);
  // RefuseNext adds one to a per-call count, and each Refused call uses one up. A single refusal
  // is therefore followed by success.
  platform::RefuseNext(platform::SoundCall::kDirectSoundCreate);
  EXPECT_NE(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);  // refused once only
  device->Release();
  EXPECT_EQ(platform::TakeCensus().devices, devicesBefore);
}

TEST_F(SoundDevice, ALockPastTheEndOfItsMemoryComesInTwoParts) {
  WAVEFORMATEX format = Format(1, 11025, 8);
  DSBUFFERDESC d = Description(10, &format);
  // A region that runs past the buffer's end goes on from its start.
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // The buffer holds 10 bytes. A lock at 6 for 10 bytes yields offsets 6 to 9 (4 bytes), then 6
  // bytes from the start. p2 is the buffer's start, and p1 lies 6 bytes after it.
  ASSERT_EQ(buffer->Lock(6, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 6u);
  EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 6);
  // Only what the lock gave goes back.
  EXPECT_NE(buffer->Unlock(p2, n1, p1, n2), DS_OK);
  EXPECT_NE(buffer->Unlock(p1, n1 + 1, p2, n2), DS_OK);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_NE(buffer->Unlock(p1, n1, p2, n2), DS_OK);  // not locked any more
  buffer->Release();

  // A device whose memory is turned splits even a lock from offset 0, and
  // plays the parts in order.
  platform::SetBufferTurn(3);
  const Bytes bytes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  buffer = Filled(bytes, format);
  ASSERT_EQ(buffer->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 7u);
  EXPECT_EQ(n2, 3u);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(world.heard.size(), 1u);
  EXPECT_EQ(world.heard[0].bytes, bytes);
  buffer->Release();
}

TEST_F(SoundDevice, PlaysOnceAgainstTheHostClockAndIsHeard) {
  WAVEFORMATEX format = Format(1, 1000, 16);  // 2000 bytes a second
  // 200 bytes each holding its own index, so any offset in what is heard shows up in the
  // comparison.
  Bytes bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  IDirectSoundBuffer* buffer = Filled(bytes, format);
  // Status starts at 99, so the check proves GetStatus writes 0 for a stopped buffer.
  DWORD status = 99;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);

  world.seconds = 1.0;
  // Play starts at position 50, so 150 bytes are heard, while bufferBytes still reports all 200.
  ASSERT_EQ(buffer->SetCurrentPosition(50), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(world.heard.size(), 1u);
  EXPECT_EQ(world.heard[0].bufferBytes, 200u);
  EXPECT_EQ(world.heard[0].bytes, Bytes(bytes.begin() + 50, bytes.end()));
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // Playing on: a second Play changes nothing.
  world.seconds = 1.07;
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(world.heard.size(), 1u);
  // 150 bytes last 0.075 s.
  world.seconds = 1.075;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(world.heard.size(), 2u);

  // Nonzero values in either of Play's first two arguments are refused. Position 200 equals the
  // buffer's size and is out of range.
  EXPECT_NE(buffer->Play(1, 0, 0), DS_OK);
  EXPECT_NE(buffer->Play(0, 1, 0), DS_OK);
  EXPECT_NE(buffer->SetCurrentPosition(200), DS_OK);
  buffer->Release();
}

TEST_F(SoundDevice, UnwrittenBytesAreNeverSilence) {
  // What a buffer holds before it is written is whatever the device's memory
  // held: a gauge that plays it plays noise, which the tests can hear.
  WAVEFORMATEX format = Format(1, 22050, 16);
  // The 8-byte buffer is never locked or written before Play.
  DSBUFFERDESC d = Description(8, &format);
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(world.heard.size(), 1u);
  // Every byte is checked, so even one zero byte fails the test.
  for (uint8_t byte : world.heard[0].bytes) EXPECT_NE(byte, 0);
  buffer->Release();
}

TEST_F(SoundDevice, RefusesEachCallOnDemandOnce) {
  using platform::SoundCall;
  WAVEFORMATEX format = Format(1, 11025, 8);
  DSBUFFERDESC d = Description(16, &format);
  IDirectSoundBuffer* buffer = nullptr;
  // Each call kind has its own refusal count, so refusing one call never affects another.
  platform::RefuseNext(SoundCall::kCreateSoundBuffer);
  EXPECT_NE(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
  ASSERT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0, status = 0;
  platform::RefuseNext(SoundCall::kLock);
  EXPECT_NE(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  ASSERT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  platform::RefuseNext(SoundCall::kUnlock);
  EXPECT_NE(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  platform::RefuseNext(SoundCall::kSetCurrentPosition);
  EXPECT_NE(buffer->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
  platform::RefuseNext(SoundCall::kPlay);
  EXPECT_NE(buffer->Play(0, 0, 0), DS_OK);
  // A refused Play hands nothing to the world.
  EXPECT_TRUE(world.heard.empty());
  platform::RefuseNext(SoundCall::kGetStatus);
  EXPECT_NE(buffer->GetStatus(&status), DS_OK);
  // The refusal of GetStatus was used up by that call alone, so this Play is not refused and is
  // heard.
  EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(world.heard.size(), 1u);
  buffer->Release();
}

}  // namespace
