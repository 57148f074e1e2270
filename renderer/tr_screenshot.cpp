// Screenshots, levelshots and video frames.
//
// A shot is queued as a render command so that the picture is the frame
// drawn before it in the list.  Each queued shot has a pending slot of its
// own (name, kind, a pixel block taken on the main thread); the back end
// only reads the frame into that block.  Once the list is finished, the
// main thread encodes and writes the file and prints "Wrote", or says that
// the shot was dropped or could not be written.  Video frames are read and
// encoded by the back end into the caller's buffers; the hand-over to the
// client's frame writer waits for the main thread likewise.
#include "renderer/tr_local.h"

#include <string.h>

enum {
    MAX_PENDING_SHOTS = 8,
    MAX_PENDING_VIDEO_FRAMES = 8,
    TGA_HEADER_BYTES = 18,
    SCREENSHOT_LAST_NUMBER = 9999,
};

namespace {

struct PendingShot {
    int inUse;
    int listNumber;             // the list the command was queued in
    int kind;                   // SHOT_*
    int silent;
    int width, height;          // of the pixel block
    int readBack;               // set by the back end
    byte *block;                // TGA header room, then the pixels
    char name[MAX_SCREENSHOT_NAME];
};

struct PendingVideoFrame {
    const byte *bytes;
    int length;
};

PendingShot pendingShots[MAX_PENDING_SHOTS];
PendingVideoFrame pendingVideo[MAX_PENDING_VIDEO_FRAMES];
int pendingVideoCount;

// The next number to try for automatic names; they only grow.
int tgaCounter = -1;
int jpegCounter = -1;

int BytesPerPixel(int kind)
{
    return kind == SHOT_JPEG ? 4 : 3;
}

void WriteTGAHeader(byte *header, int width, int height)
{
    memset(header, 0, TGA_HEADER_BYTES);
    header[2] = 2;
    header[12] = (byte)(width & 255);
    header[13] = (byte)(width >> 8);
    header[14] = (byte)(height & 255);
    header[15] = (byte)(height >> 8);
    header[16] = 24;
}

// The overbright shift darkens what the display's gamma ramp brightens;
// files get the brightened values.
void ApplyScreenGamma(byte *bytes, int length)
{
    if (tr.overbrightBits > 0 && glConfig.hardwareGamma)
        R_ApplyGammaToBuffer(bytes, length);
}

// FS_WriteFile reports nothing back: the file is checked by its length.
int FileWasWritten(const char *name, int length)
{
    return ri.FS_ReadFile(name, nullptr) == length;
}

// Finds a free automatic name; 0 when the numbers are used up.
int NextAutomaticName(int *counter, void (*makeName)(int, char *, int), char *name, int size)
{
    if (*counter == -1)
        *counter = 0;
    if (*counter > SCREENSHOT_LAST_NUMBER) {
        ri.Print(PRINT_PLAIN, "ScreenShot: Couldn't create a file\n");
        return 0;
    }
    makeName(*counter, name, size);
    while (ri.FS_FileExists(name) && *counter <= SCREENSHOT_LAST_NUMBER) {
        (*counter)++;
        makeName(*counter, name, size);
    }
    if (*counter >= SCREENSHOT_LAST_NUMBER) {
        ri.Print(PRINT_PLAIN, "ScreenShot: Couldn't create a file\n");
        return 0;
    }
    (*counter)++;
    return 1;
}

void ReleaseShot(PendingShot *shot)
{
    if (shot->block)
        ri.Free(shot->block);
    memset(shot, 0, sizeof(*shot));
}

// Takes a slot and its pixel block and queues the command; 0 (with a
// message) when it cannot.
int QueueShot(int kind, const char *name, int silent)
{
    PendingShot *shot = nullptr;
    for (PendingShot &slot : pendingShots)
        if (!slot.inUse) {
            shot = &slot;
            break;
        }
    if (!shot) {
        ri.Print(PRINT_WARNING, "WARNING: ScreenShot: too many shots waiting, %s dropped\n", name);
        return 0;
    }
    const int width = glConfig.videoWidth, height = glConfig.videoHeight;
    ScreenshotCommand *cmd = (ScreenshotCommand *)R_GetCommandBuffer((int)sizeof(ScreenshotCommand));
    if (!cmd || width <= 0 || height <= 0) {
        ri.Print(PRINT_WARNING, "WARNING: ScreenShot: no room in the command list, %s dropped\n", name);
        return 0;
    }
    shot->inUse = 1;
    shot->listNumber = frontEnd.listCounter + 1;
    shot->kind = kind;
    shot->silent = silent;
    shot->width = width;
    shot->height = height;
    shot->readBack = 0;
    shot->block = (byte *)ri.Malloc(TGA_HEADER_BYTES + width * height * 4);
    J_strncpyz(shot->name, name, sizeof(shot->name));

    cmd->commandId = RCMD_SCREENSHOT;
    cmd->x = 0;
    cmd->y = 0;
    cmd->width = width;
    cmd->height = height;
    cmd->fileName = shot->name;
    cmd->kind = kind;
    cmd->slot = (int)(shot - pendingShots);
    return 1;
}

void ScreenshotCommandCommon(int kind, int *counter, void (*makeName)(int, char *, int), const char *format)
{
    const int argc = ri.Cmd_ArgCount();
    const char *arg1 = ri.Cmd_ArgAt(1);
    if (kind == SHOT_TGA && !strcmp(arg1, "levelshot")) {
        R_WriteLevelshot();
        return;
    }
    const int silent = !strcmp(arg1, "silent");
    char name[MAX_SCREENSHOT_NAME];
    if (argc == 2 && !silent) {
        if (!R_ScreenshotNameIsSafe(arg1)) {
            ri.Print(PRINT_WARNING, "WARNING: ScreenShot: refusing file name %s\n", arg1);
            return;
        }
        Com_sprintf(name, sizeof(name), format, arg1);
    } else if (!NextAutomaticName(counter, makeName, name, sizeof(name))) {
        return;
    }
    QueueShot(kind, name, silent);
}

// Writes one finished shot on the main thread.
void CompleteShot(PendingShot *shot)
{
    if (!shot->readBack) {
        ri.Print(PRINT_WARNING, "WARNING: ScreenShot: %s was not written (its frame was discarded)\n",
                 shot->name);
        return;
    }
    int written = 0;
    switch (shot->kind) {
    case SHOT_TGA: written = R_WriteScreenshotTGA(shot->block, shot->width, shot->height, shot->name); break;
    case SHOT_JPEG:
        written = R_WriteScreenshotJPEG(shot->block + TGA_HEADER_BYTES, shot->width, shot->height, shot->name);
        break;
    default:
        written = R_WriteLevelshotFile(shot->block + TGA_HEADER_BYTES, shot->width, shot->height, shot->name);
        break;
    }
    if (!written)
        ri.Print(PRINT_WARNING, "WARNING: ScreenShot: couldn't write %s\n", shot->name);
    else if (!shot->silent)
        ri.Print(PRINT_PLAIN, "Wrote %s\n", shot->name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Console

int R_ScreenshotNameIsSafe(const char *name)
{
    if (!name[0] || name[0] == '/' || strstr(name, "..") || strchr(name, ':') || strchr(name, '\\'))
        return 0;
    return 1;
}

// "screenshots/shot" and four digits; numbers past the last (negative
// ones too, compared unsigned) all give the last.
static void NumberedName(int number, const char *extension, char *name, int size)
{
    if ((unsigned)number > SCREENSHOT_LAST_NUMBER)
        number = SCREENSHOT_LAST_NUMBER;
    Com_sprintf(name, size, "screenshots/shot%i%i%i%i.%s", number / 1000, number / 100 % 10, number / 10 % 10,
                number % 10, extension);
}

void R_NextScreenshotNameTGA(int number, char *name, int size)
{
    NumberedName(number, "tga", name, size);
}

void R_NextScreenshotNameJPEG(int number, char *name, int size)
{
    NumberedName(number, "jpg", name, size);
}

void R_ScreenshotCommand(void)
{
    ScreenshotCommandCommon(SHOT_TGA, &tgaCounter, R_NextScreenshotNameTGA, "screenshots/%s.tga");
}

void R_ScreenshotJPEGCommand(void)
{
    ScreenshotCommandCommon(SHOT_JPEG, &jpegCounter, R_NextScreenshotNameJPEG, "screenshots/%s.jpg");
}

// The levelshot reads the frame like any screenshot, from the back end:
// reading it here would call GL on the main thread while the render thread
// may own the context.
void R_WriteLevelshot(void)
{
    if (!tr.world) {
        ri.Print(PRINT_WARNING, "WARNING: R_WriteLevelshot: no world loaded\n");
        return;
    }
    char name[MAX_SCREENSHOT_NAME];
    Com_sprintf(name, sizeof(name), "levelshots/%s.tga", tr.world->baseName);
    QueueShot(SHOT_LEVELSHOT, name, 0);
}

// ---------------------------------------------------------------------------
// Back end

const void *RB_ExecuteScreenshotCommand(const void *data)
{
    const ScreenshotCommand *cmd = (const ScreenshotCommand *)data;
    if (cmd->slot >= 0 && cmd->slot < MAX_PENDING_SHOTS) {
        PendingShot *shot = &pendingShots[cmd->slot];
        // The block was sized by the window when queued; never read more.
        const int width = cmd->width < shot->width ? cmd->width : shot->width;
        const int height = cmd->height < shot->height ? cmd->height : shot->height;
        if (shot->inUse && shot->block && width > 0 && height > 0) {
            if (tess.numIndexes)
                RB_EndSurface();
            jglPixelStorei(GL_PACK_ALIGNMENT, 1);
            jglReadPixels(cmd->x, cmd->y, width, height, shot->kind == SHOT_JPEG ? GL_RGBA : GL_RGB,
                          GL_UNSIGNED_BYTE, shot->block + TGA_HEADER_BYTES);
            jglPixelStorei(GL_PACK_ALIGNMENT, 4);
            shot->width = width;
            shot->height = height;
            shot->readBack = 1;
        }
    }
    return cmd + 1;
}

const void *RB_ExecuteVideoFrameCommand(const void *data)
{
    const VideoFrameCommand *cmd = (const VideoFrameCommand *)data;
    if (cmd->captureBuffer && cmd->encodeBuffer && cmd->width > 0 && cmd->height > 0) {
        if (tess.numIndexes)
            RB_EndSurface();
        const int pixels = cmd->width * cmd->height;
        jglPixelStorei(GL_PACK_ALIGNMENT, 1);
        jglReadPixels(0, 0, cmd->width, cmd->height, GL_RGBA, GL_UNSIGNED_BYTE, cmd->captureBuffer);
        jglPixelStorei(GL_PACK_ALIGNMENT, 4);
        ApplyScreenGamma(cmd->captureBuffer, pixels * 4);
        int length;
        if (cmd->motionJpeg) {
            length = R_SaveJpegToBuffer(cmd->encodeBuffer, 90, cmd->width, cmd->height, cmd->captureBuffer);
        } else {
            for (int i = 0; i < pixels; i++) {
                cmd->encodeBuffer[i * 3 + 0] = cmd->captureBuffer[i * 4 + 2];
                cmd->encodeBuffer[i * 3 + 1] = cmd->captureBuffer[i * 4 + 1];
                cmd->encodeBuffer[i * 3 + 2] = cmd->captureBuffer[i * 4 + 0];
            }
            length = pixels * 3;
        }
        if (length > 0 && pendingVideoCount < MAX_PENDING_VIDEO_FRAMES) {
            pendingVideo[pendingVideoCount].bytes = cmd->encodeBuffer;
            pendingVideo[pendingVideoCount].length = length;
            pendingVideoCount++;
        }
    }
    return cmd + 1;
}

// ---------------------------------------------------------------------------
// Main thread: files and frames

void R_CompletePendingShots(int finishedList)
{
    for (PendingShot &shot : pendingShots) {
        if (!shot.inUse || shot.listNumber > finishedList)
            continue;
        CompleteShot(&shot);
        ReleaseShot(&shot);
    }
    for (int i = 0; i < pendingVideoCount; i++)
        if (ri.CL_WriteAviVideoFrame)
            ri.CL_WriteAviVideoFrame(pendingVideo[i].bytes, pendingVideo[i].length);
    pendingVideoCount = 0;
}

int R_WriteScreenshotTGA(byte *block, int width, int height, const char *fileName)
{
    byte *pixels = block + TGA_HEADER_BYTES;
    const int count = width * height;
    for (int i = 0; i < count; i++) {
        const byte red = pixels[i * 3];
        pixels[i * 3] = pixels[i * 3 + 2];
        pixels[i * 3 + 2] = red;
    }
    ApplyScreenGamma(pixels, count * 3);
    WriteTGAHeader(block, width, height);
    const int length = TGA_HEADER_BYTES + count * 3;
    ri.FS_WriteFile(fileName, block, length);
    return FileWasWritten(fileName, length);
}

int R_WriteScreenshotJPEG(const byte *rgba, int width, int height, const char *fileName)
{
    ApplyScreenGamma((byte *)rgba, width * height * 4);
    const int bytes = R_SaveJpegFile(fileName, 95, width, height, rgba);
    return bytes > 0 && FileWasWritten(fileName, bytes);
}

void R_SampleLevelshot(const byte *rgb, int width, int height, byte *out)
{
    for (int r = 0; r < LEVELSHOT_SIZE; r++) {
        for (int c = 0; c < LEVELSHOT_SIZE; c++) {
            int sum[3] = {0, 0, 0};
            for (int g = r * 3; g < r * 3 + 3; g++) {
                const int row = (int)((float)height / 384.0f * (float)g);
                for (int k = c * 4; k < c * 4 + 4; k++) {
                    const int column = (int)((float)width / 512.0f * (float)k);
                    const byte *p = rgb + (row * width + column) * 3;
                    for (int ch = 0; ch < 3; ch++)
                        sum[ch] += p[ch];
                }
            }
            byte *dst = out + (r * LEVELSHOT_SIZE + c) * 3;
            dst[0] = (byte)(sum[2] / 12);
            dst[1] = (byte)(sum[1] / 12);
            dst[2] = (byte)(sum[0] / 12);
        }
    }
}

int R_WriteLevelshotFile(const byte *rgb, int width, int height, const char *fileName)
{
    const int length = TGA_HEADER_BYTES + LEVELSHOT_SIZE * LEVELSHOT_SIZE * 3;
    byte *file = (byte *)ri.Hunk_AllocateTempMemory(length);
    WriteTGAHeader(file, LEVELSHOT_SIZE, LEVELSHOT_SIZE);
    R_SampleLevelshot(rgb, width, height, file + TGA_HEADER_BYTES);
    ApplyScreenGamma(file + TGA_HEADER_BYTES, LEVELSHOT_SIZE * LEVELSHOT_SIZE * 3);
    ri.FS_WriteFile(fileName, file, length);
    ri.Hunk_FreeTempMemory(file);
    return FileWasWritten(fileName, length);
}
