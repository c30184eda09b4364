#pragma once

// The codec checks of the rendering layer, over the codec registry's components (FFmpeg's MOV
// video tags).
class KRCodecManager
{
public:
    // An image compressor ('imco') for 'xd5e' (XDCAM HD422) exists.
    static bool isAppleXDCAMCodecInstalled();
    // An image decompressor ('imdc') for 'xfz1' (the Canon XF codec) exists.
    static bool isCanonXDCAMCodecInstalled();
};
