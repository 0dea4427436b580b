#include "shell/RecentFiles.h"

namespace ondrel {

void RecentFiles::Load(const Settings& settings)
{
    for (int i = 0; i < kRecentFileCount; ++i)
        items_[i] = settings.RecentFile(i);
}

void RecentFiles::Update(const std::string& path, Settings& settings)
{
    std::array<std::string, kRecentFileCount> next;
    next[0] = path;
    int j = 1;
    for (int i = 0; i < kRecentFileCount && j < kRecentFileCount; ++i) {
        if (items_[i].empty() || items_[i] == path)
            continue;
        next[j++] = items_[i];
    }
    items_ = next;
    for (int i = 0; i < kRecentFileCount; ++i)
        settings.SetRecentFile(i, items_[i]);
}

std::string RecentFiles::Caption(int i) const
{
    if (!InUse(i))
        return {};
    return "&" + std::to_string(i) + " " + items_[i];
}

std::string RecentFiles::PathFromCaption(const std::string& caption)
{
    return caption.size() > 3 ? caption.substr(3) : std::string();
}

} // namespace ondrel
