#pragma once

// Gives the CinemaDNG sequence clips of the media-file model their header values: registers
// the CinemaDNG reader's metadata of a frame file as XBDNGSequenceClip's metadata reader. The
// program calls it at start.
void kxRegisterCinemaDNGHeaderReader();
