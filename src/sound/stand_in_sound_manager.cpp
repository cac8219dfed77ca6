/*
 * Turns play requests into ids, log lines and recorded requests, without making a sound. The play
 * methods fill a request and pass it to one common routine, which also opens an entry holding the
 * start time. Channel queries later compare that time with the clock to tell whether the sample
 * still counts as playing. Stopping only marks the entry; the next start removes it.
 */
#include "sound/stand_in_sound_manager.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "services/log_channels.h"

CStandInSoundManager::CStandInSoundManager(std::function<std::uint32_t()> clock, std::uint32_t lengthMs)
    : clock_(std::move(clock)), lengthMs_(lengthMs) {}

std::uint32_t CStandInSoundManager::Now() const {
    // Calling an empty std::function would throw, so it is tested first.
    return clock_ ? clock_() : GetMillisecondTime();
}

// The pointer leads into the playing list: the next start erases and appends there and may leave
// it dangling.
CStandInSoundManager::Playing* CStandInSoundManager::Find(int id) {
    for (Playing& p : playing_)
        if (p.id == id)
            return &p;
    return nullptr;
}

int CStandInSoundManager::Start(Request request) {
    // Ids wrap back to 0 long before they could reach -1.
    const int id = nextId_;
    nextId_ = nextId_ == 0x3FFFFFFF ? 0 : nextId_ + 1;
    request.id = id;
    const std::uint32_t now = Now();
    // Finished samples are forgotten so the list stays as short as what plays.
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                  [&](const Playing& p) {
                                      // Unsigned subtraction survives the clock's wrap: a start at
                                      // 0xFFFFFF00 and a now of 0x100 give 512 ms, not a huge
                                      // span.
                                      return p.stopped || (!p.loop && now - p.start >= lengthMs_);
                                  }),
                   playing_.end());
    playing_.push_back({id, now, request.loop, false});
    // Names come from data: they are written as text, never as a format.
    EventLog << "sound " << id << ' ' << request.name << (request.speech ? " speech" : "")
             << (request.loop ? " loop" : "") << std::endl;
    requests_.push_back(std::move(request));
    return id;
}

int CStandInSoundManager::PlaySample(const std::string& name, int priority, int level, int pan, bool loop,
                                     bool, bool speech) {
    Request r;
    r.kind = RequestKind::kPlay;
    r.name = name;
    r.priority = priority;
    r.level = level;
    r.pan = pan;
    r.loop = loop;
    r.speech = speech;
    return Start(std::move(r));
}

int CStandInSoundManager::PlaySampleAt(const std::string& name, int priority, float x, float y, float z,
                                       float minDistance, float maxDistance, bool loop, bool speech) {
    Request r;
    r.kind = RequestKind::kPlayAt;
    r.name = name;
    r.priority = priority;
    r.x = x;
    r.y = y;
    r.z = z;
    r.minDistance = minDistance;
    r.maxDistance = maxDistance;
    r.loop = loop;
    r.speech = speech;
    return Start(std::move(r));
}

int CStandInSoundManager::PlaySequence(const std::vector<std::string>& names, int priority, float x, float y,
                                       float z, float minDistance, float maxDistance) {
    if (names.empty())
        return -1;
    Request r;
    r.kind = RequestKind::kSequence;
    // Only the last name is recorded, and it loops at once, so the entry lasts until it is
    // stopped.
    r.name = names.back();
    r.priority = priority;
    r.x = x;
    r.y = y;
    r.z = z;
    r.minDistance = minDistance;
    r.maxDistance = maxDistance;
    r.loop = true;
    return Start(std::move(r));
}

int CStandInSoundManager::SetSampleLevel(int id, int, int) {
    // Level and pan are not recorded; the result only tells whether the id still has an entry.
    return Find(id) ? 1 : 0;
}

int CStandInSoundManager::StopSample(int id) {
    if (Playing* p = Find(id)) {
        p->stopped = true;
        Request r;
        r.kind = RequestKind::kStop;
        r.id = id;
        requests_.push_back(std::move(r));
    }
    // The result is -1 whether or not the id was found.
    return -1;
}

SoundSampleData CStandInSoundManager::FindSample(const std::string&) {
    return {};
}

void CStandInSoundManager::MoveSample(int, float, float, float) {}

int CStandInSoundManager::GetChannel(int id) {
    const Playing* p = Find(id);
    if (!p || p->stopped)
        return -1;
    // With a length of 1500, a sample started at 1000 has a channel at 2499 and none from 2500 on.
    if (!p->loop && Now() - p->start >= lengthMs_)
        return -1;
    return id;
}
