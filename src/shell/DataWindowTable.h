#pragma once
// The main window's table of data windows: 20 slots numbered 1..20, each
// empty or holding one window. A window knows its slot number and empties it
// when it is destroyed.
//
// The rule that recognises a data set already on screen lives here too, so
// it can be checked without windows.

#include "shell/OndrelConst.h"

#include <array>
#include <optional>
#include <string>

namespace ondrel {

inline constexpr int kDataFormSlots = 20;

// The logger's current mission as the session monitor sees it; a download
// is already shown when a window without a file name holds this mission.
struct LoggerMissionIdentity {
    std::string measId; // raw CP932 bytes of the logger's measurement name
    std::string romStr; // raw bytes of the ROM ID text
    TDateTime startTime = 0.0;
};

// A window showing windowFile shows fileName when both, expanded to their
// full resolved paths, are the same text.
bool SameDataFile(const std::string& windowFile, const std::string& fileName);

// A window shows the logger's current mission when it has no file name and
// its measurement name, ROM ID (length and bytes) and start time (exactly)
// are the logger's.
bool SameDownload(const std::string& windowFile, const TOndrelAll& windowData, const LoggerMissionIdentity& logger);

template <class Window>
class DataWindowTable {
public:
    static bool ValidSlot(int slot) { return slot >= 1 && slot <= kDataFormSlots; }

    Window* At(int slot) const { return ValidSlot(slot) ? slots_[slot - 1] : nullptr; }
    void Put(int slot, Window* w)
    {
        if (ValidSlot(slot))
            slots_[slot - 1] = w;
    }
    void Clear(int slot) { Put(slot, nullptr); }
    void ClearAll() { slots_.fill(nullptr); }

    // Lowest empty slot, or nullopt when all 20 are in use.
    std::optional<int> LowestFreeSlot() const
    {
        for (int i = 1; i <= kDataFormSlots; ++i)
            if (!At(i))
                return i;
        return std::nullopt;
    }

    int UsedCount() const
    {
        int n = 0;
        for (Window* w : slots_)
            n += w != nullptr;
        return n;
    }

    // First slot, in ascending order, whose window passes pred.
    template <class Pred>
    std::optional<int> Find(Pred pred) const
    {
        for (int i = 1; i <= kDataFormSlots; ++i)
            if (Window* w = At(i); w && pred(*w))
                return i;
        return std::nullopt;
    }

private:
    std::array<Window*, kDataFormSlots> slots_{};
};

} // namespace ondrel
