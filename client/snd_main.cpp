// The sound front end: the back-end table, its forwarding operations, the
// front end's cvars and console commands, and choosing a back end at start.
#include "client/snd_local.h"

soundBackend_t soundBackend;

cvarEntry_t *s_volume;
cvarEntry_t *s_musicVolume;
cvarEntry_t *s_doppler;
static cvarEntry_t *s_backendName;
static cvarEntry_t *s_initsound;
static cvarEntry_t *s_useOpenAL;

static void S_PlayFiles_f(void);
static void S_PlayMusic_f(void);

static const char *const soundCommands[] = {"play", "music", "s_list", "s_stop", "s_info"};

// ---------------------------------------------------------------------------
// Forwarding: each operation calls its slot when set, and checks nothing else.

void S_PlaySound(const float *origin, int entityNum, int entityChannel, int sfx)
{
    if (soundBackend.playSound)
        soundBackend.playSound(origin, entityNum, entityChannel, sfx);
}

void S_PlayLocalSound(int sfx, int channel)
{
    if (soundBackend.playLocalSound)
        soundBackend.playLocalSound(sfx, channel);
}

void S_PlayBackgroundTrack(const char *intro, const char *loop)
{
    if (soundBackend.playBackgroundTrack)
        soundBackend.playBackgroundTrack(intro, loop);
}

void S_EndBackgroundTrack(void)
{
    if (soundBackend.endBackgroundTrack)
        soundBackend.endBackgroundTrack();
}

void S_FeedRawSamples(int samples, int rate, int width, int channels, const byte *data,
                      float volume)
{
    if (soundBackend.feedRawSamples)
        soundBackend.feedRawSamples(samples, rate, width, channels, data, volume);
}

void S_HaltAllSounds(void)
{
    if (soundBackend.haltAllSounds)
        soundBackend.haltAllSounds();
}

void S_ResetLoopingSounds(int killAll)
{
    if (soundBackend.resetLoopingSounds)
        soundBackend.resetLoopingSounds(killAll);
}

void S_SetLoopingSound(int entityNum, const float *origin, const float *velocity, int sfx)
{
    if (soundBackend.setLoopingSound)
        soundBackend.setLoopingSound(entityNum, origin, velocity, sfx);
}

void S_SetRealLoopingSound(int entityNum, const float *origin, const float *velocity, int sfx)
{
    if (soundBackend.setRealLoopingSound)
        soundBackend.setRealLoopingSound(entityNum, origin, velocity, sfx);
}

void S_EndLoopingSound(int entityNum)
{
    if (soundBackend.endLoopingSound)
        soundBackend.endLoopingSound(entityNum);
}

void S_SetListener(int entityNum, const float *origin, const float axis[3][3], int inWater)
{
    if (soundBackend.setListener)
        soundBackend.setListener(entityNum, origin, axis, inWater);
}

void S_SetEntityOrigin(int entityNum, const float *origin)
{
    if (soundBackend.setEntityOrigin)
        soundBackend.setEntityOrigin(entityNum, origin);
}

void S_RunFrame(void)
{
    if (soundBackend.runFrame)
        soundBackend.runFrame();
}

void S_DisableAllSounds(void)
{
    if (soundBackend.disableAllSounds)
        soundBackend.disableAllSounds();
}

void S_StartRegistration(void)
{
    if (soundBackend.startRegistration)
        soundBackend.startRegistration();
}

int S_RegisterSfx(const char *name, int compressed)
{
    if (!soundBackend.registerSfx)
        return 0;
    return soundBackend.registerSfx(name, compressed);
}

void S_FlushSoundBuffer(void)
{
    if (soundBackend.flushSoundBuffer)
        soundBackend.flushSoundBuffer();
}

void S_PrintSoundInfo(void)
{
    if (soundBackend.printSoundInfo)
        soundBackend.printSoundInfo();
}

void S_PrintSoundList(void)
{
    if (soundBackend.printSoundList)
        soundBackend.printSoundList();
}

int S_InterfaceComplete(const soundBackend_t *table)
{
    void *const *slot = (void *const *)table;
    for (int i = 0; i < SOUND_BACKEND_SLOTS; i++)
        if (!slot[i])
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Commands

static void S_PlayFiles_f(void)
{
    if (!soundBackend.registerSfx || !soundBackend.playLocalSound)
        return;
    int count = Cmd_ArgCount();
    for (int i = 1; i < count; i++) {
        char name[256];
        const char *arg = Cmd_ArgAt(i);
        if (strchr(arg, '.'))
            J_strncpyz(name, arg, sizeof(name));
        else
            Com_sprintf(name, sizeof(name), "%s.wav", arg);
        int sfx = soundBackend.registerSfx(name, 0);
        if (sfx)
            soundBackend.playLocalSound(sfx, 6);
    }
}

static void S_PlayMusic_f(void)
{
    if (!soundBackend.playBackgroundTrack)
        return;
    int count = Cmd_ArgCount();
    if (count == 2) {
        soundBackend.playBackgroundTrack(Cmd_ArgAt(1), nullptr);
    } else if (count == 3) {
        // Cmd_ArgAt texts live until the next split: copy both before the
        // call, which may print (and so run nothing, but stay safe).
        char intro[MAX_SFX_NAME * 4], loop[MAX_SFX_NAME * 4];
        J_strncpyz(intro, Cmd_ArgAt(1), sizeof(intro));
        J_strncpyz(loop, Cmd_ArgAt(2), sizeof(loop));
        soundBackend.playBackgroundTrack(intro, loop);
    } else {
        Com_PrintToConsole("music <musicfile> [loopfile]\n");
    }
}

// ---------------------------------------------------------------------------
// Start and stop

void S_StartSoundSystem(void)
{
    Com_PrintToConsole("------ Initializing Sound ------\n");

    s_volume = Cvar_Get("s_volume", "0.8", CVF_ARCHIVE);
    s_musicVolume = Cvar_Get("s_musicvolume", "0.25", CVF_ARCHIVE);
    s_doppler = Cvar_Get("s_doppler", "1", CVF_ARCHIVE);
    s_backendName = Cvar_Get("s_backend", "", CVF_ROM);
    s_initsound = Cvar_Get("s_initsound", "1", 0);

    if (!s_initsound->intValue) {
        Com_PrintToConsole("Sound disabled.\n");
        Com_PrintToConsole("--------------------------------\n");
        return;
    }

    S_SetupCodecs();
    Cmd_AddCommand("play", S_PlayFiles_f);
    Cmd_AddCommand("music", S_PlayMusic_f);
    Cmd_AddCommand("s_list", S_PrintSoundList);
    Cmd_AddCommand("s_stop", S_HaltAllSounds);
    Cmd_AddCommand("s_info", S_PrintSoundInfo);
    s_useOpenAL = Cvar_Get("s_useOpenAL", "1", CVF_ARCHIVE);

    int started = 0;
    if (s_useOpenAL->intValue) {
        started = S_AL_InitBackend(&soundBackend);
        Cvar_SetForced("s_backend", "OpenAL");
    }
    if (!started) {
        started = S_MixerInit(&soundBackend);
        Cvar_SetForced("s_backend", "base");
        if (!started) {
            Com_PrintToConsole("Sound initialization failed.\n");
            Com_PrintToConsole("--------------------------------\n");
            return;
        }
    }

    if (!S_InterfaceComplete(&soundBackend))
        Com_RaiseError(ERRLVL_FATAL, "Sound interface invalid.");

    S_PrintSoundInfo();
    Com_PrintToConsole("Sound initialization successful.\n");
    Com_PrintToConsole("--------------------------------\n");
}

void S_StopSoundSystem(void)
{
    if (soundBackend.shutdown)
        soundBackend.shutdown();
    memset(&soundBackend, 0, sizeof(soundBackend));
    for (const char *name : soundCommands)
        Cmd_DeleteCommand(name);
    S_ClearCodecList();
}
