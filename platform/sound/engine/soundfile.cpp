/*
 * Decodes a sound file with libsndfile and converts it to interleaved stereo floats at
 * kOutputRate. libsndfile reads the bytes through QFile callbacks. decode does the work on every
 * call. decodeOnce puts a process-wide cache in front of it: the cache is keyed by absolute path
 * and guarded by a mutex, and an entry is reused while the file's size and modification time still
 * match. Failures are not stored, so a file that could not be read is decoded again on the next
 * call.
 */
#include "platform/sound/engine/soundfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sndfile.h>

#include <algorithm>
#include <mutex>

namespace sound {

namespace {

// libsndfile reads the file through Qt, so any name Qt opens works.
sf_count_t qtLength(void* file) { return static_cast<QFile*>(file)->size(); }
// whence picks the base as fseek does (current position, end, or start). The result is the new
// position, or -1 when QFile refuses the seek.
sf_count_t qtSeek(sf_count_t offset, int whence, void* data)
{
    auto* file = static_cast<QFile*>(data);
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    return file->seek(base + offset) ? file->pos() : -1;
}
sf_count_t qtRead(void* buffer, sf_count_t count, void* file)
{
    return static_cast<QFile*>(file)->read(static_cast<char*>(buffer), count);
}
// The file is opened only for reading, so a write reports 0 bytes written.
sf_count_t qtWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t qtTell(void* file) { return static_cast<QFile*>(file)->pos(); }

struct Read {
    qint64 size;
    QDateTime changed;
    std::shared_ptr<const Frames> frames;
};

} // namespace

std::shared_ptr<const Frames> decode(const QString& fileName, QString* problem)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return nullptr;
    }
    SF_VIRTUAL_IO io{qtLength, qtSeek, qtRead, qtWrite, qtTell};
    SF_INFO info{};
    // &file is the user data passed back to every callback, so the QFile must stay open until
    // sf_close below.
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        *problem = QString::fromLocal8Bit(sf_strerror(nullptr));
        return nullptr;
    }
    // The buffer holds every frame of every channel, for example 1000 frames of 6 channels give
    // 6000 floats.
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t frames = sf_readf_float(sf, samples.data(), info.frames);
    sf_close(sf);
    if (frames <= 0 || info.channels < 1 || info.samplerate < 1) {
        *problem = QStringLiteral("no sound in the file");
        return nullptr;
    }
    // To stereo at the output's rate: mono on both sides, further channels
    // left out, the rate converted by linear interpolation.
    const int channels = info.channels;
    auto at = [&](sf_count_t frame, int side) {
        return samples[size_t(frame) * size_t(channels) + size_t(channels > 1 ? side : 0)];
    };
    // step is the number of source frames per output frame. For a 22050 Hz file it is 0.5: 3
    // source frames give count 6, and output frame 5 reads source position 2.5.
    const double step = double(info.samplerate) / kOutputRate;
    const auto count = sf_count_t(double(frames) / step);
    auto out = std::make_shared<Frames>(size_t(count) * 2);
    for (sf_count_t i = 0; i < count; ++i) {
        const double source = double(i) * step;
        const auto first = sf_count_t(source);
        // At the last source frame there is no next one, so the frame is paired with itself. In
        // the example above, first 2 and second min(3, 2) = 2 give frame 2 unchanged.
        const sf_count_t second = std::min(first + 1, frames - 1);
        const auto weight = float(source - double(first));
        for (int side = 0; side < 2; ++side)
            (*out)[size_t(i) * 2 + size_t(side)] = at(first, side) * (1 - weight) + at(second, side) * weight;
    }
    return out;
}

std::shared_ptr<const Frames> decodeOnce(const QString& fileName, QString* problem)
{
    static std::mutex mutex;
    static QHash<QString, Read> read;
    // The size and time stored with the frames are taken here, before the decode.
    const QFileInfo info(fileName);
    const QString key = info.absoluteFilePath();
    {
        std::lock_guard lock(mutex);
        const auto known = read.constFind(key);
        if (known != read.constEnd() && known->size == info.size() && known->changed == info.lastModified())
            return known->frames;
    }
    // Decoding runs outside the lock, so other files are not held up. Two callers that both miss
    // may decode the same file; the later insert replaces the earlier one.
    auto frames = decode(fileName, problem);
    if (frames) {
        std::lock_guard lock(mutex);
        read.insert(key, {info.size(), info.lastModified(), frames});
    }
    return frames;
}

} // namespace sound
