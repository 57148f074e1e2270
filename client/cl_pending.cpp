// Services of client parts that are not built yet, with their real
// signatures; each goes when its owner's code lands.
#include "client/client.h"

// AVI capture.
int CL_AviIsRecording(void)
{
    return 0;
}

void CL_AviWriteAudioSamples(const byte *, int) {}
