// The peers of the filter benchmark, in this process through their C
// libraries: ImageMagick's MagickCore/MagickWand (the options a user gives
// convert, applied by MogrifyImage to a picture already in memory) and
// libvips (an operation computed into a memory image, operation cache off).
// Their headers stay in Peers.cc: they clash with the X headers.
#pragma once

#include <string>
#include <vector>

struct PeerPicture;

// Keeps every core busy for a while before a side's round starts: on a
// virtual machine a core that sat idle (as the caller's does while a
// peer's own threads work) runs the next tens of milliseconds of memory
// work up to twice as slowly. Every side's round starts after one.
void WarmCores();

// The same RGB picture for both peers; nullptr when a library refuses it.
PeerPicture* PeerPictureFrom(const unsigned char* rgb, int width, int height);
void PeerPictureFree(PeerPicture* p);

// One timed round, in milliseconds, of ImageMagick applying the options
// (as separate words: "-blur", "0x7.2") to a copy of the picture, on that
// many threads. The copy is made before the clock starts and freed after it
// stops. Negative on failure, with the reason in *error.
double ImageMagickRound(PeerPicture* p, const std::vector<std::string>& options, int threads,
                        std::string* error);

// One timed round of a libvips operation ("invert", "gaussblur 7.2",
// "conv 3 3 8 0 -1 -2 -1 ...", "rank 3 3 4", "colourspace b-w") computed
// into a memory image on that many threads.
double VipsRound(PeerPicture* p, const std::string& operation, int threads, std::string* error);
