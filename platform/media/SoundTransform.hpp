#pragma once
// A volume and a pan, copied by value into every play and every channel change.
//
// volume: 1 is the sound as recorded; values above 1 are kept as given, but the mixer cannot
// amplify, so a device plays anything above 1 at full volume. Negative values are kept here too
// and play silent. pan: -1 full left, 0 centre, 1 full right; a device clamps values outside.
namespace fw {

class SoundTransform {
public:
    explicit SoundTransform(double volume = 1, double pan = 0) : _volume(volume), _pan(pan) {}

    double get_volume() const { return _volume; }
    double set_volume(double value) { return _volume = value; }
    double get_pan() const { return _pan; }
    double set_pan(double value) { return _pan = value; }

    bool operator==(const SoundTransform& other) const {
        return _volume == other._volume && _pan == other._pan;
    }

    // The gain a device can apply: volume limited to [0, 1] (NaN gives 0).
    double deviceVolume() const;
    // Pan limited to [-1, 1] (NaN gives 0).
    double devicePan() const;
    // Per-side gains in [0, 1] for that pan: the side away from the pan is attenuated linearly,
    // the other side keeps full level.
    double leftGain() const;
    double rightGain() const;

private:
    double _volume;
    double _pan;
};

} // namespace fw
