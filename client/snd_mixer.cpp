// The software mixer's bookkeeping: the table of known sounds, the playing
// channels and how a new sound gets one, stereo spatialisation against the
// listener, per-entity looping sounds merged into loop channels, and the
// mixer's start-up, which fills the back-end table.  Painting is
// snd_paint.cpp, sample memory snd_memory.cpp, raw samples and music
// snd_music.cpp.
#include "client/snd_local.h"

sfxTable_t sfxTable;
mixerState_t mix;

cvarEntry_t *s_khz;
cvarEntry_t *s_mixahead;
cvarEntry_t *s_mixPreStep;
cvarEntry_t *s_show;
cvarEntry_t *s_testsound;

static const char *const storageNames[4] = {"16bit", "adpcm", "daub4", "mulaw"};

static void S_MixLoopSounds(void);

// ---------------------------------------------------------------------------
// The sound table

int S_HashSoundName(const char *name)
{
    return (int)(Str_PathNameSum(name) & (SFX_HASH_SIZE - 1));
}

sfx_t *S_FindName(const char *name)
{
    if (!name)
        Com_RaiseError(ERRLVL_FATAL, "S_FindName: NULL\n");
    if (!name[0])
        Com_RaiseError(ERRLVL_FATAL, "S_FindName: empty name\n");
    if (strlen(name) >= MAX_SFX_NAME)
        Com_RaiseError(ERRLVL_FATAL, "Sound name too long: %s", name);

    int bucket = S_HashSoundName(name);
    for (sfx_t *sfx = sfxTable.hash[bucket]; sfx; sfx = sfx->hashNext)
        if (!Str_CompareNoCase(sfx->name, name))
            return sfx;

    int i = 0;
    while (i < sfxTable.numSfx && sfxTable.sfx[i].name[0])
        i++;
    if (i == sfxTable.numSfx) {
        if (sfxTable.numSfx == MAX_SFX)
            Com_RaiseError(ERRLVL_FATAL, "S_FindName: out of sfx_t");
        sfxTable.numSfx++;
    }
    sfx_t *sfx = &sfxTable.sfx[i];
    memset(sfx, 0, sizeof(*sfx));
    J_strncpyz(sfx->name, name, sizeof(sfx->name));
    sfx->hashNext = sfxTable.hash[bucket];
    sfxTable.hash[bucket] = sfx;
    return sfx;
}

// The sound table outlives a sound restart together with the samples it
// points at: hash every surviving entry again, so that registering a known
// name after the restart finds it instead of adding (and loading) a copy.
static void S_RehashSounds(void)
{
    memset(sfxTable.hash, 0, sizeof(sfxTable.hash));
    for (int i = 0; i < sfxTable.numSfx; i++) {
        sfx_t *sfx = &sfxTable.sfx[i];
        if (!sfx->name[0])
            continue;
        int bucket = S_HashSoundName(sfx->name);
        sfx->hashNext = sfxTable.hash[bucket];
        sfxTable.hash[bucket] = sfx;
    }
}

void S_LoadSfxOnDemand(sfx_t *sfx)
{
    // Success also clears an earlier failure: a file that appeared since
    // (a downloaded pak) plays instead of standing in for the default.
    sfx->isDefault = !S_LoadSoundData(sfx);
    sfx->isLoaded = 1;
}

static int S_MixerRegisterSound(const char *name, int)
{
    if (!mix.started)
        return 0;
    if (!name || !name[0]) {
        // Module input: an empty name is refused here rather than left to
        // the table's fatal check.
        Com_PrintToConsole("^3WARNING: S_RegisterSound: empty sound name\n");
        return 0;
    }
    if (strlen(name) >= MAX_SFX_NAME) {
        Com_PrintToConsole("Sound name exceeds MAX_JPATH\n");
        return 0;
    }
    sfx_t *sfx = S_FindName(name);
    if (!sfx->firstChunk) {
        sfx->isLoaded = 0;
        sfx->wantCompression = 0;
        S_LoadSfxOnDemand(sfx);
    }
    if (sfx->isDefault) {
        Com_PrintToConsole("^3WARNING: could not find %s - using default\n", sfx->name);
        return 0;
    }
    return (int)(sfx - sfxTable.sfx);
}

static void S_MixerBeginRegistration(void)
{
    mix.muted = 0;
    if (sfxTable.numSfx == 0) {
        S_SampleMemorySetup();
        memset(sfxTable.sfx, 0, sizeof(sfxTable.sfx));
        memset(sfxTable.hash, 0, sizeof(sfxTable.hash));
        S_MixerRegisterSound("sound/feedback/hit.wav", 0);
    }
}

// ---------------------------------------------------------------------------
// Channels

void S_ResetChannels(void)
{
    memset(mix.channels, 0, sizeof(mix.channels));
    mix.freeChannels = nullptr;
    // Pushed 0 first, so the list hands out channel 95 first.
    for (int i = 0; i < MAX_CHANNELS; i++) {
        mix.channels[i].nextFree = mix.freeChannels;
        mix.freeChannels = &mix.channels[i];
    }
    Com_DevPrint("Channel memory manager started\n");
}

void S_FreeChannel(mixChannel_t *channel)
{
    channel->sfx = nullptr;
    channel->nextFree = mix.freeChannels;
    mix.freeChannels = channel;
}

static mixChannel_t *S_OldestChannel(int entityNum, int sameEntityOnly, int now)
{
    mixChannel_t *best = nullptr;
    int bestTime = now;
    for (int i = 0; i < MAX_CHANNELS; i++) {
        mixChannel_t *ch = &mix.channels[i];
        if (ch->entityNum == mix.listenerEntity || ch->entityChannel == 7)
            continue;
        if (sameEntityOnly && ch->entityNum != entityNum)
            continue;
        if (ch->allocTime < bestTime) {
            best = ch;
            bestTime = ch->allocTime;
        }
    }
    return best;
}

static mixChannel_t *S_TakeChannel(int entityNum, int now)
{
    mixChannel_t *ch = mix.freeChannels;
    if (ch) {
        mix.freeChannels = ch->nextFree;
        ch->nextFree = nullptr;
        ch->allocTime = now;
        return ch;
    }
    // Steal: first the oldest sound of the same entity, then the oldest of
    // any other; the listener's sounds and channel 7 are never taken.
    ch = S_OldestChannel(entityNum, 1, now);
    if (!ch)
        ch = S_OldestChannel(entityNum, 0, now);
    if (ch)
        ch->allocTime = now;
    return ch;
}

static void S_StartSound(const float *origin, int entityNum, int entityChannel, int handle)
{
    if (!mix.started || mix.muted)
        return;
    if (!origin && (entityNum < 0 || entityNum >= MAX_LOOP_ENTITIES))
        Com_RaiseError(ERRLVL_DROP, "S_StartSound: bad entitynum %i", entityNum);
    if (handle < 0 || handle >= sfxTable.numSfx) {
        Com_PrintToConsole("^3S_StartSound: handle %i out of range\n", handle);
        return;
    }
    sfx_t *sfx = &sfxTable.sfx[handle];
    if (!sfx->isLoaded)
        S_LoadSfxOnDemand(sfx);
    if (s_show->intValue == 1)
        Com_PrintToConsole("%i : %s\n", mix.paintedTime, sfx->name);

    int now = Com_CurrentMsec();
    int playing = 0;
    for (int i = 0; i < MAX_CHANNELS; i++) {
        mixChannel_t *ch = &mix.channels[i];
        if (ch->sfx != sfx || ch->entityNum != entityNum)
            continue;
        if (now - ch->allocTime < 50)
            return;
        playing++;
    }
    int allowed = entityNum == mix.listenerEntity ? 8 : 4;
    if (playing > allowed)
        return;

    sfx->lastUsedMsec = now;

    mixChannel_t *ch = S_TakeChannel(entityNum, now);
    if (!ch) {
        Com_PrintToConsole("dropping sound\n");
        return;
    }
    if (origin) {
        Vec3_Copy(origin, ch->origin);
        ch->fixedOrigin = 1;
    } else {
        ch->fixedOrigin = 0;
    }
    ch->entityChannel = entityChannel;
    ch->sfx = sfx;
    ch->entityNum = entityNum;
    ch->masterVolume = 127;
    ch->leftVolume = 127;
    ch->rightVolume = 127;
    ch->startSample = START_AT_NEXT_MIX;
    ch->doppler = 0;
    ch->dopplerScale = 1.0f;
    ch->oldDopplerScale = 1.0f;
}

static void S_StartLocalSound(int handle, int channel)
{
    if (!mix.started || mix.muted)
        return;
    if (handle < 0 || handle >= sfxTable.numSfx) {
        Com_PrintToConsole("^3S_StartLocalSound: handle %i out of range\n", handle);
        return;
    }
    S_StartSound(nullptr, mix.listenerEntity, channel, handle);
}

// ---------------------------------------------------------------------------
// Spatialisation

void S_SpatializePoint(const float *origin, int master, int *left, int *right)
{
    float v[3];
    Vec3_Sub(origin, mix.listenerOrigin, v);
    float dist = Vec3_Normalize(v);
    dist -= 80.0f;
    if (dist < 0)
        dist = 0;
    dist *= 0.0008f;

    float side = -Vec3_Dot(v, mix.listenerAxis[1]);
    float rightScale, leftScale;
    if (dma.channels == 1) {
        rightScale = 1.0f;
        leftScale = 1.0f;
    } else {
        rightScale = 0.5f * (1.0f + side);
        leftScale = 0.5f * (1.0f - side);
        if (rightScale < 0)
            rightScale = 0;
        if (leftScale < 0)
            leftScale = 0;
    }
    int r = (int)(master * ((1.0f - dist) * rightScale));
    int l = (int)(master * ((1.0f - dist) * leftScale));
    *right = r < 0 ? 0 : r;
    *left = l < 0 ? 0 : l;
}

// Where the listener's own entity sounds from, for the doppler estimate.
static const float *S_ListenerLoopOrigin(void)
{
    if (mix.listenerEntity >= 0 && mix.listenerEntity < MAX_LOOP_ENTITIES)
        return mix.loops[mix.listenerEntity].origin;
    return mix.listenerOrigin;
}

static void S_MixerSetListener(int entityNum, const float *origin, const float axis[3][3], int)
{
    if (!mix.started || mix.muted)
        return;
    mix.listenerEntity = entityNum;
    Vec3_Copy(origin, mix.listenerOrigin);
    for (int i = 0; i < 3; i++)
        Vec3_Copy(axis[i], mix.listenerAxis[i]);

    for (int i = 0; i < MAX_CHANNELS; i++) {
        mixChannel_t *ch = &mix.channels[i];
        if (!ch->sfx)
            continue;
        if (ch->entityNum == mix.listenerEntity) {
            ch->leftVolume = ch->rightVolume = ch->masterVolume;
            continue;
        }
        const float *from = ch->fixedOrigin ? ch->origin : mix.loops[ch->entityNum].origin;
        S_SpatializePoint(from, ch->masterVolume, &ch->leftVolume, &ch->rightVolume);
    }
    S_MixLoopSounds();
}

// ---------------------------------------------------------------------------
// Looping sounds

// The loop operations index the entity table: a number outside it is the
// module's mistake, refused like a bad entity of a one-shot sound.
static void S_CheckLoopEntity(const char *caller, int entityNum)
{
    if (entityNum < 0 || entityNum >= MAX_LOOP_ENTITIES)
        Com_RaiseError(ERRLVL_DROP, "%s: bad entitynum %i", caller, entityNum);
}

// The sound of a loop operation, loaded; null (after the message) for a bad
// handle.  A sound without samples cannot loop: a drop error.
static sfx_t *S_LoopSound(const char *caller, int handle)
{
    if (handle < 0 || handle >= sfxTable.numSfx) {
        Com_PrintToConsole("^3%s: handle %i out of range\n", caller, handle);
        return nullptr;
    }
    sfx_t *sfx = &sfxTable.sfx[handle];
    if (!sfx->isLoaded)
        S_LoadSfxOnDemand(sfx);
    if (!sfx->sampleCount)
        Com_RaiseError(ERRLVL_DROP, "%s has length 0", sfx->name);
    return sfx;
}

// Sets the entity's loop entry: a per-frame loop (transient) or a real one.
static mixLoop_t *S_SetLoop(const char *caller, int entityNum, const float *origin,
                            const float *velocity, int handle, int transient)
{
    if (!mix.started || mix.muted)
        return nullptr;
    S_CheckLoopEntity(caller, entityNum);
    sfx_t *sfx = S_LoopSound(caller, handle);
    if (!sfx)
        return nullptr;
    mixLoop_t *loop = &mix.loops[entityNum];
    Vec3_Copy(origin, loop->origin);
    Vec3_Copy(velocity, loop->velocity);
    loop->sfx = sfx;
    loop->active = 1;
    loop->transient = transient;
    loop->doppler = 0;
    loop->dopplerScale = 1.0f;
    loop->oldDopplerScale = 1.0f;
    return loop;
}

static void S_AddLoopingSound(int entityNum, const float *origin, const float *velocity, int handle)
{
    mixLoop_t *loop = S_SetLoop("S_AddLoopingSound", entityNum, origin, velocity, handle, 1);
    if (!loop)
        return;
    if (s_doppler->floatValue != 0 && Vec3_LengthSquared(velocity) > 0) {
        const float *ear = S_ListenerLoopOrigin();
        float ahead[3], d[3];
        Vec3_Add(origin, velocity, ahead);
        Vec3_Sub(ear, origin, d);
        float a = Vec3_LengthSquared(d);
        Vec3_Sub(ear, ahead, d);
        float b = Vec3_LengthSquared(d);
        loop->dopplerScale = b / (a * 100.0f);
        if (loop->dopplerScale > 1.0f) {
            loop->doppler = 1;
            if (loop->dopplerScale > 50.0f)
                loop->dopplerScale = 50.0f;
        } else if (!(loop->dopplerScale == loop->dopplerScale)) {
            loop->dopplerScale = 1.0f;  // 0 / 0: no motion relative to the ear
        }
    }
    loop->frameNum = CL_SoundFrameCount();
}

static void S_AddRealLoopingSound(int entityNum, const float *origin, const float *velocity,
                                  int handle)
{
    S_SetLoop("S_AddRealLoopingSound", entityNum, origin, velocity, handle, 0);
}

static void S_MixerStopLoop(int entityNum)
{
    S_CheckLoopEntity("S_StopLoopingSound", entityNum);
    mix.loops[entityNum].active = 0;
    mix.loops[entityNum].transient = 0;
}

static void S_MixerClearLoops(int killAll)
{
    for (int i = 0; i < MAX_LOOP_ENTITIES; i++) {
        mixLoop_t *loop = &mix.loops[i];
        if (killAll || loop->transient == 1 || !loop->sfx || !loop->sfx->sampleCount) {
            loop->active = 0;
            loop->transient = 0;
        }
    }
    mix.numLoopChannels = 0;
}

// Every active loop becomes a loop channel; loops of the same sound (without
// doppler) merge into the channel of the first, their volumes summed.
static void S_MixLoopSounds(void)
{
    mix.loopMergePass++;
    mix.numLoopChannels = 0;
    int now = Com_CurrentMsec();

    for (int i = 0; i < MAX_LOOP_ENTITIES; i++) {
        mixLoop_t *loop = &mix.loops[i];
        if (!loop->active || loop->mergeFrame == mix.loopMergePass)
            continue;
        int left, right;
        S_SpatializePoint(loop->origin, loop->transient ? 127 : 90, &left, &right);
        loop->sfx->lastUsedMsec = now;

        for (int j = i + 1; j < MAX_LOOP_ENTITIES; j++) {
            mixLoop_t *other = &mix.loops[j];
            if (!other->active || other->doppler || other->sfx != loop->sfx)
                continue;
            other->mergeFrame = mix.loopMergePass;
            int l, r;
            S_SpatializePoint(other->origin, other->transient ? 127 : 90, &l, &r);
            other->sfx->lastUsedMsec = now;
            left += l;
            right += r;
        }
        if (!left && !right)
            continue;

        mixChannel_t *ch = &mix.loopChannels[mix.numLoopChannels];
        memset(ch, 0, sizeof(*ch));
        ch->leftVolume = left > 255 ? 255 : left;
        ch->rightVolume = right > 255 ? 255 : right;
        ch->masterVolume = 127;
        ch->sfx = loop->sfx;
        ch->doppler = loop->doppler;
        ch->dopplerScale = loop->dopplerScale;
        ch->oldDopplerScale = loop->oldDopplerScale;
        if (++mix.numLoopChannels == MAX_CHANNELS)
            break;
    }
}

static void S_UpdateEntityPosition(int entityNum, const float *origin)
{
    if (entityNum < 0 || entityNum >= MAX_LOOP_ENTITIES)
        Com_RaiseError(ERRLVL_DROP, "S_UpdateEntityPosition: bad entitynum %i", entityNum);
    Vec3_Copy(origin, mix.loops[entityNum].origin);
}

// ---------------------------------------------------------------------------
// Stopping

static void S_MixerFlushBuffer(void)
{
    if (!mix.started)
        return;
    memset(mix.loops, 0, sizeof(mix.loops));
    memset(mix.loopChannels, 0, sizeof(mix.loopChannels));
    mix.numLoopChannels = 0;
    S_ResetChannels();
    mix.rawEnd = 0;

    SNDDMA_BeginPainting();
    if (dma.buffer)
        memset(dma.buffer, dma.sampleBits == 8 ? 0x80 : 0, dma.samples * dma.sampleBits / 8);
    SNDDMA_EndPainting();
}

void S_MixerStopAll(void)
{
    if (!mix.started)
        return;
    S_MixerStopBackgroundTrack();
    S_MixerFlushBuffer();
}

static void S_MixerDisable(void)
{
    if (mix.started)
        S_MixerStopAll();
    mix.muted = 1;
}

static void S_MixerShutdown(void)
{
    if (!mix.started)
        return;
    // The music stream holds a file handle and zone blocks: close it here,
    // since the next start-up may be OpenAL's and never stop it.
    S_MixerStopBackgroundTrack();
    SNDDMA_Stop();
    mix.started = 0;
    Cmd_DeleteCommand("s_info");
}

// ---------------------------------------------------------------------------
// Information

static void S_MixerSoundInfo(void)
{
    Com_PrintToConsole("----- Sound Info -----\n");
    if (!mix.started) {
        Com_PrintToConsole("sound system not started\n");
    } else {
        Com_PrintToConsole("%5d stereo\n", dma.channels - 1);
        Com_PrintToConsole("%5d samples\n", dma.samples);
        Com_PrintToConsole("%5d samplebits\n", dma.sampleBits);
        Com_PrintToConsole("%5d submission_chunk\n", dma.submissionChunk);
        Com_PrintToConsole("%5d speed\n", dma.speed);
        Com_PrintToConsole("%p dma buffer\n", (void *)dma.buffer);
        if (mix.musicStream)
            Com_PrintToConsole("Background file: %s\n", mix.musicLoop);
        else
            Com_PrintToConsole("No background file.\n");
    }
    Com_PrintToConsole("----------------------\n");
}

static void S_MixerSoundList(void)
{
    int total = 0;
    for (int i = 0; i < sfxTable.numSfx; i++) {
        sfx_t *sfx = &sfxTable.sfx[i];
        int kind = sfx->storedAs >= 0 && sfx->storedAs < 4 ? sfx->storedAs : 0;
        total += sfx->sampleCount;
        Com_PrintToConsole("%6i[%s] : %s[%s]\n", sfx->sampleCount, storageNames[kind], sfx->name,
                           sfx->isLoaded ? "resident " : "paged out");
    }
    Com_PrintToConsole("Total resident: %i\n", total);
    S_PrintSoundMemory();
}

// ---------------------------------------------------------------------------
// Start-up

int S_MixerInit(soundBackend_t *table)
{
    if (!table)
        return 0;

    s_khz = Cvar_Get("s_khz", "22", CVF_ARCHIVE);
    s_mixahead = Cvar_Get("s_mixahead", "0.2", CVF_ARCHIVE);
    s_mixPreStep = Cvar_Get("s_mixPreStep", "0.05", CVF_ARCHIVE);
    s_show = Cvar_Get("s_show", "0", CVF_CHEAT);
    s_testsound = Cvar_Get("s_testsound", "0", CVF_CHEAT);

    if (!SNDDMA_Start())
        return 0;

    mix.started = 1;
    mix.muted = 1;
    S_RehashSounds();
    mix.soundTime = 0;
    mix.paintedTime = 0;
    mix.wraps = 0;
    mix.oldPosition = 0;
    mix.lastMixSoundTime = -1;
    mix.paintedEnd = 0;
    mix.silencedTo = 0;
    mix.lastMixMsec = 0;
    mix.musicVolume = 0.5f;
    S_MixerStopAll();

    table->shutdown = S_MixerShutdown;
    table->playSound = S_StartSound;
    table->playLocalSound = S_StartLocalSound;
    table->playBackgroundTrack = S_StartBackgroundTrack;
    table->endBackgroundTrack = S_MixerStopBackgroundTrack;
    table->feedRawSamples = S_RawSamples;
    table->haltAllSounds = S_MixerStopAll;
    table->resetLoopingSounds = S_MixerClearLoops;
    table->setLoopingSound = S_AddLoopingSound;
    table->setRealLoopingSound = S_AddRealLoopingSound;
    table->endLoopingSound = S_MixerStopLoop;
    table->setListener = S_MixerSetListener;
    table->setEntityOrigin = S_UpdateEntityPosition;
    table->runFrame = S_MixerUpdate;
    table->disableAllSounds = S_MixerDisable;
    table->startRegistration = S_MixerBeginRegistration;
    table->registerSfx = S_MixerRegisterSound;
    table->flushSoundBuffer = S_MixerFlushBuffer;
    table->printSoundInfo = S_MixerSoundInfo;
    table->printSoundList = S_MixerSoundList;
    return 1;
}
