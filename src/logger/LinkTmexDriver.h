#pragma once
// The TMEX-shaped driver over a 1-Wire link, for any bus.

#include "logger/TmexDriver.h"

namespace ondrel {

class LinkTmexDriver : public TmexDriver {
public:
    explicit LinkTmexDriver(std::unique_ptr<OneWireBus> bus);

    OneWireLink& link() { return link_; }

    TmexSession TMExtendedStartSession(std::int16_t portNum, std::int16_t portType, void* reserved) override;
    TmexResult TMSetup(TmexSession session) override;
    TmexResult TMFamilySearchSetup(TmexSession session, TmexStateBuffer& state, std::int16_t family) override;
    TmexResult TMNext(TmexSession session, TmexStateBuffer& state) override;
    TmexResult TMRom(TmexSession session, TmexStateBuffer& state, TmexRom& rom) override;
    TmexResult TMEndSession(TmexSession session) override;
    TmexResult TMExtendedReadPage(TmexSession session, TmexStateBuffer& state, int page, std::uint8_t* buffer,
                                  std::int16_t flag) override;
    TmexResult TMStrongAccess(TmexSession session, TmexStateBuffer& state) override;
    TmexResult TMAccess(TmexSession session, TmexStateBuffer& state) override;
    TmexResult TMBlockStream(TmexSession session, std::uint8_t* buffer, std::int16_t length) override;
    TmexResult TMTouchByte(TmexSession session, std::int16_t byte) override;
    TmexResult TMTouchReset(TmexSession session) override;
    void SetByteTrace(ByteTraceSink sink) override;
    void SetOverdrive(bool allowed) override { overdriveAllowed_ = allowed; }

protected:
    OneWireBus& transport() { return *bus_; }
    virtual void sessionEnded() {}
    // Whether another program holds the port (a session cannot open).
    virtual bool portHeld() const { return false; }
    // Opens the port for a session; anything but 1 is what the session
    // start answers (-10: no adapter there).
    virtual TmexResult sessionStarting() { return kResultSuccess; }

private:
    bool isOpen(TmexSession session) const { return session > 0 && session == open_; }
    // Selects the device for a page read: in overdrive when allowed and still
    // working in this session, else at standard speed.
    LinkStatus selectForRead(const RomCode& rom);
    // Everything but page reads runs at standard speed (its reset also
    // brings the devices back from overdrive).
    void standardSpeed() { link_.setSpeed(BusSpeed::Standard); }

    std::unique_ptr<OneWireBus> bus_;
    OneWireLink link_;
    TmexSession open_ = 0;
    TmexSession nextHandle_ = 1;
    // The page run left open by the last page read.
    bool runOpen_ = false;
    int runNextPage_ = 0;
    RomCode runRom_{};
    std::uint64_t runOperations_ = 0;
    bool overdriveAllowed_ = false;
    bool adapterRefusesOverdrive_ = false;
    bool overdriveFailed_ = false; // this session went back to standard speed
    RomCode overdriveRom_{};       // the device put in overdrive
};

} // namespace ondrel
