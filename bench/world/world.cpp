/*
 * Holds the bench's host state: a fresh temporary host folder, the window flag, an in-memory
 * registry, a frame-counted clock, sound listeners and an optional mix recording. Each window or
 * registry change is stored in the world first and then forwarded to the Link that Connect makes,
 * so the machine's side sees it. The destructor drops the link, finishes any recording and then
 * removes the folder.
 */
#include "bench/world/world.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// Tries up to 100 random 64-bit names. create_directory returns false for a name that already
// exists, so a clash just tries again.
std::filesystem::path MakeFreshFolder() {
  std::random_device entropy;
  std::mt19937_64 random(entropy());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "gaugebench-%016llx",
                  static_cast<unsigned long long>(random()));
    std::filesystem::path folder = base / name;
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw std::runtime_error("cannot make a host folder in " + base.string());
}

}  // namespace

World::World() : hostDir_(MakeFreshFolder()) {
  std::filesystem::create_directory(soundDir());
  // Made last, after the folder and its Sound folder exist, so the link sees a complete world.
  link_ = Connect(*this);
}

World::~World() {
  // Ending the link first stops platform callbacks from reaching a world that is being torn down.
  link_.reset();
  try {
    FinishRecording();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gaugebench: %s\n", error.what());
  }
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(hostDir_, ignored);
}

void World::SoundPlayed(const platform::PlayedSound& sound) {
  for (const SoundListener& listener : soundListeners_) listener(sound);
  // The mix times each sound by frames passed: frame 36 is 2.0 seconds.
  if (mix_ != nullptr) mix_->Add(sound, Seconds());
}

void World::RecordSound(const std::filesystem::path& file) {
  // Opened now, so that a file that cannot be written stops the run before it starts.
  mixFile_ = std::make_unique<io::OutputFile>(file);
  mix_ = std::make_unique<Mixdown>(*mixFile_);
}

void World::FinishRecording() {
  if (mix_ == nullptr) return;
  // Moving the mix out first leaves mix_ null even if Finish throws, so a later call, such as the
  // destructor's, returns at once.
  std::unique_ptr<Mixdown> mix = std::move(mix_);
  std::unique_ptr<io::OutputFile> file = std::move(mixFile_);
  mix->Finish();
}

std::string World::HostDirText() const { return hostDir_.string(); }

void World::set_window(bool on) {
  window_ = on;
  link_->WindowChanged(on);
}

void World::SetRegistryValue(const std::string& name, const std::string& text) {
  // The key stays existing after its values are deleted.
  keyExists_ = true;
  registry_[name] = text;
  link_->RegistryValueSet(name, text);
}

void World::DeleteRegistryValue(const std::string& name) {
  registry_.erase(name);
  link_->RegistryValueDeleted(name);
}

std::optional<std::string> World::RegistryValue(const std::string& name) const {
  auto it = registry_.find(name);
  if (it == registry_.end()) return std::nullopt;
  return it->second;
}

void World::AddSoundFile(const std::string& name, const std::filesystem::path& source) {
  // File names in the host folder compare without regard to case.
  for (const auto& entry : std::filesystem::directory_iterator(soundDir())) {
    if (base::SameNoCase(entry.path().filename().string(), name)) {
      std::filesystem::remove(entry.path());
    }
  }
  std::error_code error;
  std::filesystem::copy_file(source, soundDir() / name, error);
  if (error) {
    throw std::runtime_error("cannot copy " + source.string() + ": " + error.message());
  }
}

}  // namespace bench
