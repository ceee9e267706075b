#pragma once
// Sound files read whole into frames ready to mix. A file is read once per
// process: every player that opens it shares the same frames.
#include <QString>

#include <memory>
#include <vector>

namespace sound {

constexpr int kOutputRate = 44100;

// Sound ready to mix: interleaved stereo frames at kOutputRate, -1..1.
using Frames = std::vector<float>;

// Reads a sound file whole (WAV, or another format libsndfile reads) and
// converts it to Frames. Null, with the reason in `problem`, when the file
// cannot be read as sound.
std::shared_ptr<const Frames> decode(const QString& fileName, QString* problem);

// decode(), once per file: the frames read before are handed out again as
// long as the file has kept its size and time of change. A file that could
// not be read is tried again the next time.
std::shared_ptr<const Frames> decodeOnce(const QString& fileName, QString* problem);

} // namespace sound
