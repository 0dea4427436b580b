#pragma once
// The 1-Wire driver as the worker thread sees it: twelve entry points with
// the calling conventions of the TMEX library, so the worker's call orders
// and its reading of the results stay exactly what they are on Windows.
//
// Calling rules (all entry points return 16-bit results, see TmexResult.h):
//
//   TMExtendedStartSession(portNum, portType, reserved)
//       Opens the one session of this driver. Returns a handle > 0, or
//       kResultPortBusy (0) when a session is already open (the port is held).
//       The simulated backend takes its port from the port text given to
//       LoadTmexDriver and accepts any portNum/portType.
//   TMSetup(session)                      reset the bus; 1 = adapter works
//   TMFamilySearchSetup(session, state, family)
//                                         next TMNext finds that family first; 1
//   TMNext(session, state)                ROM search step: 1 = a device found
//                                         (its ROM becomes the current ROM of
//                                         state), 0 = no (further) device
//   TMRom(session, state, rom)            rom[0] == 0: copy the current ROM
//                                         out; otherwise make rom the current
//                                         ROM (words hold bytes, CRC-8 checked); 1
//   TMEndSession(session)                 closes the session; 1
//   TMExtendedReadPage(session, state, page, buffer, flag)
//                                         reads page 0..255 of the current
//                                         device with Read Memory with CRC into
//                                         32 bytes; returns 32. A page whose
//                                         CRC fails is -301 and the buffer is
//                                         left untouched; a short transfer -1;
//                                         no presence -10. Consecutive pages in
//                                         one session continue one open stream
//                                         while nothing else crossed the bus.
//                                         flag is reserved (pass 0).
//                                         With overdrive allowed (SetOverdrive)
//                                         and an adapter that drives it, pages
//                                         are read in overdrive; the first
//                                         failure there (CRC, no presence,
//                                         short) reads the page again at
//                                         standard speed, which then holds to
//                                         the end of the session.
//   TMStrongAccess(session, state)        reset + search along the current
//                                         ROM: 1 only when that device is
//                                         really there (selected); else -10
//   TMAccess(session, state)              reset + Match ROM: 1 = presence
//                                         seen and ROM sent; -10 no presence
//   TMBlockStream(session, buffer, len)   touches len bytes in place; returns
//                                         the bytes moved (fewer = short)
//   TMTouchByte(session, byte)            the byte read back
//   TMTouchReset(session)                 1 presence, -10 none
//
// Any entry point with a handle that is not open returns kTmexInvalidSession;
// adapter failures are kTmexAdapterError. "No device" is -10 everywhere and
// never 0, so a vanished logger is not mistaken for a port held elsewhere.
//
// A driver is used from one thread at a time (the worker's).

#include "logger/ByteTrace.h"
#include "logger/OneWireLink.h"
#include "logger/TmexResult.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ondrel {

using TmexSession = std::int32_t;
// The ROM buffer: one ROM byte in each of the first eight words, family code
// first; the ninth word is unused.
using TmexRom = std::array<std::int16_t, 9>;

// The state buffer the caller owns for as long as it uses the driver: the
// search position and the current device.
struct TmexStateBuffer {
    SearchState search;
    RomCode current{};
    bool haveCurrent = false;
};

inline constexpr std::int16_t kPortTypeSerial = 5;
inline constexpr std::int16_t kPortTypeUsb = 6;

class TmexDriver {
public:
    virtual ~TmexDriver() = default;

    virtual TmexSession TMExtendedStartSession(std::int16_t portNum, std::int16_t portType, void* reserved) = 0;
    virtual TmexResult TMSetup(TmexSession session) = 0;
    virtual TmexResult TMFamilySearchSetup(TmexSession session, TmexStateBuffer& state, std::int16_t family) = 0;
    virtual TmexResult TMNext(TmexSession session, TmexStateBuffer& state) = 0;
    virtual TmexResult TMRom(TmexSession session, TmexStateBuffer& state, TmexRom& rom) = 0;
    virtual TmexResult TMEndSession(TmexSession session) = 0;
    virtual TmexResult TMExtendedReadPage(TmexSession session, TmexStateBuffer& state, int page, std::uint8_t* buffer,
                                          std::int16_t flag) = 0;
    virtual TmexResult TMStrongAccess(TmexSession session, TmexStateBuffer& state) = 0;
    virtual TmexResult TMAccess(TmexSession session, TmexStateBuffer& state) = 0;
    virtual TmexResult TMBlockStream(TmexSession session, std::uint8_t* buffer, std::int16_t length) = 0;
    virtual TmexResult TMTouchByte(TmexSession session, std::int16_t byte) = 0;
    virtual TmexResult TMTouchReset(TmexSession session) = 0;

    // Every byte this driver moves goes to sink as trace lines (null: none).
    // A driver without a 1-Wire link of its own has nothing to trace.
    virtual void SetByteTrace(ByteTraceSink sink) {}
    // Whether page reads may run in overdrive when the adapter and the device
    // can (off until asked). A driver without overdrive ignores it.
    virtual void SetOverdrive(bool allowed) {}
};

struct TmexDriverOptions {
    // Unix seconds for the simulated logger's clock; null: the system clock.
    std::function<std::int64_t()> clock;
};

struct TmexDriverLoad {
    std::unique_ptr<TmexDriver> driver; // null when result is not 1
    TmexResult result = kResultDriverMissing;
    std::string message; // why it did not load, or a note on a loaded one
};

// Chooses the backend by port text:
//   "sim:FILE"       a simulated DS1921 whose state lives in FILE (saved back
//                    at the end of every session that changed it)
//   "sim:DIR"        every simulated DS1921 of folder DIR on one bus, each
//                    saved back to its own file
//   "usb", "usb:N"   the first (N-th) DS2490 USB adapter; the driver loads
//                    without one, every session start answers -10 until
//                    one is plugged in, and the load message says why
//   "serial:DEVICE[,OPTION...]"
//                    DS2480B serial adapter (logger/serial); a port that
//                    cannot be opened or an adapter that does not answer
//                    the calibration: the driver loads with a message that
//                    says why, and session starts answer -10 (no adapter;
//                    0 when another program holds the port)
TmexDriverLoad LoadTmexDriver(std::string_view portText, TmexDriverOptions options = {});

} // namespace ondrel
