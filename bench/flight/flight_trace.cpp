// flight_trace: flies the reference approach, with wind and rising ground,
// and prints the flight once a second, every value as the hex of its bits,
// then a hash of every frame's state. Two builds fly the same flight when
// their outputs are the same bytes:
//   build/default/bin/flight_trace > native.txt
//   wine build/mingw/bin/flight_trace.exe > windows.txt; cmp native.txt windows.txt
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/flight/reference_approach.h"
#include "bench/flight/tokens.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Written digit by digit, so no C library's formatting takes part.
void PutHex(uint64_t bits) {
  char text[17];
  for (int i = 15; i >= 0; --i) {
    text[i] = "0123456789abcdef"[bits & 0xf];
    bits >>= 4;
  }
  text[16] = '\0';
  std::fputs(text, stdout);
}

struct Hash {
  uint64_t value = 14695981039346656037ull;  // FNV-1a
  void Add(uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
      value ^= (bits >> (8 * i)) & 0xff;
      value *= 1099511628211ull;
    }
  }
};

}  // namespace

int main() {
  using namespace flight;
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n here too
#endif
  ApproachSetup setup;
  setup.runway.courseDeg = 280.0;
  setup.runway.thresholdElevationM = 120.0;
  setup.terrain = Terrain::RisingUnderApproach(150.0, 2000.0, 9000.0);
  setup.wind = Wind{250.0, 15.0};
  Hash hash;
  Model model;
  FlyReferenceApproach(model, setup, 200.0, 900.0, [&](const Model& m) {
    const FlightState& s = m.State();
    const double values[] = {s.eastM,           s.northM,           s.altitudeM, s.headingDeg,
                             s.trueAirspeedMps, s.verticalSpeedMps, s.throttle};
    for (double v : values) hash.Add(Bits(v));
    for (const TokenInfo& t : Tokens()) hash.Add(Bits(TokenValue(s, t.token).value_or(0.0)));
    if (s.frame % 18 != 0) return;
    for (double v : values) {
      PutHex(Bits(v));
      std::fputc(' ', stdout);
    }
    std::fputc('\n', stdout);
  });
  std::fputs("hash ", stdout);
  PutHex(hash.value);
  std::fputc('\n', stdout);
  return 0;
}
