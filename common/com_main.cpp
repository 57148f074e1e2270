// Engine start-up and the frame loop: the command-line split, the fixed
// start-up order the configuration files depend on, frame pacing and frame
// time, configuration saving, quit, the core cvars and the developer's debug
// commands, and two small services for the game modules (local time and a
// clamped arc cosine).
#include "common/common.h"
#include "common/sys.h"
#include "client/client.h"
#include "server/server.h"
#include "vm/vm.h"
#include "collision/collision.h"

#include <math.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define VERSION_TEXT JEXAL_BUILD_NAME " " JEXAL_PLATFORM " " __DATE__

enum {
    DEDICATED_FRAME_CAP = 5000,   // ms
    LISTEN_FRAME_CAP = 200,       // ms, while a local server runs
    HITCH_WARNING_MSEC = 500,
};

char *com_startupLines[MAX_STARTUP_LINES];
int com_startupLineCount;

int frameEventTime;
int comFrameTime;
int lastFrameTime;
int frameCounter;
int startupComplete;
int gameModuleMsec, rendererFrontMsec, rendererBackMsec;

cvarEntry_t *com_dedicated;
cvarEntry_t *com_developer;
cvarEntry_t *com_speeds;
cvarEntry_t *com_timescale;
cvarEntry_t *com_sv_running;
cvarEntry_t *com_cl_running;
cvarEntry_t *com_maxfps;
cvarEntry_t *com_fixedtime;
cvarEntry_t *com_cameraMode;
cvarEntry_t *com_timedemo;
cvarEntry_t *com_viewlog;
cvarEntry_t *com_logfile;
cvarEntry_t *com_altivec;
cvarEntry_t *com_dropsim;
cvarEntry_t *com_showtrace;
cvarEntry_t *com_buildScript;
cvarEntry_t *com_cl_paused;
cvarEntry_t *com_sv_paused;
static cvarEntry_t *com_blood;
static cvarEntry_t *com_introPlayed;
static cvarEntry_t *com_clPacketDelay;
static cvarEntry_t *com_svPacketDelay;

static void Com_Error_f(void);
static void Com_Freeze_f(void);
static void Com_Crash_f(void);
static void Com_Quit_f(void);
static void Com_WriteConfig_f(void);
static int Com_IntOf(cvarEntry_t *cv);

static int Com_IntOf(cvarEntry_t *cv)
{
    return cv ? cv->intValue : 0;
}

// ---------------------------------------------------------------------------
// The command line

void Com_SplitStartupLines(char *commandLine)
{
    static char empty[1];
    com_startupLineCount = 1;
    com_startupLines[0] = commandLine ? commandLine : empty;
    if (!commandLine)
        return;
    int inQuotes = 0;
    for (char *p = commandLine; *p; p++) {
        if (*p == '"')
            inQuotes = !inQuotes;
        if ((*p == '+' && !inQuotes) || *p == '\n' || *p == '\r') {
            // The last line keeps the rest of the text, separators and all.
            if (com_startupLineCount == MAX_STARTUP_LINES)
                break;
            *p = 0;
            com_startupLines[com_startupLineCount++] = p + 1;
        }
    }
}

int Com_IsSafeStart(void)
{
    for (int i = 0; i < com_startupLineCount; i++) {
        Cmd_ParseLine(com_startupLines[i]);
        const char *word = Cmd_ArgAt(0);
        if (!Str_CompareNoCase(word, "safe") || !Str_CompareNoCase(word, "cvar_restart")) {
            com_startupLines[i][0] = 0;
            return 1;
        }
    }
    return 0;
}

void Com_ApplyStartupSets(const char *name)
{
    for (int i = 0; i < com_startupLineCount; i++) {
        Cmd_ParseLine(com_startupLines[i]);
        if (Cmd_ArgCount() < 2 || strcmp(Cmd_ArgAt(0), "set"))
            continue;
        if (name && strcmp(Cmd_ArgAt(1), name))
            continue;
        // Copy the words out: the cvar code may split text of its own.
        char cvarName[MAX_STRING_CHARS];
        char value[MAX_STRING_CHARS];
        J_strncpyz(cvarName, Cmd_ArgAt(1), sizeof(cvarName));
        J_strncpyz(value, Cmd_ArgAt(2), sizeof(value));
        cvarEntry_t *cv = Cvar_ApplyValue(cvarName, value, 1);
        if (cv)
            cv->flags |= CVF_USER_CREATED;
    }
}

int Com_QueueStartupCommands(void)
{
    int anyCommand = 0;
    for (int i = 0; i < com_startupLineCount; i++) {
        const char *line = com_startupLines[i];
        if (!line[0])
            continue;
        // "seta", "setu" and "sets" lines count as sets too.
        if (Str_CompareNoCaseN(line, "set", 3))
            anyCommand = 1;
        Cbuf_AddText(line);
        Cbuf_AddText("\n");
    }
    return anyCommand;
}

// ---------------------------------------------------------------------------
// Core cvars and commands

void Com_RegisterCoreCvars(void)
{
    if (!com_dedicated)
        com_dedicated = Cvar_Get("dedicated", "0", CVF_LATCH);
    com_altivec = Cvar_Get("com_altivec", "1", CVF_ARCHIVE);
    com_maxfps = Cvar_Get("com_maxfps", "85", CVF_ARCHIVE);
    com_blood = Cvar_Get("com_blood", "1", CVF_ARCHIVE);
    com_developer = Cvar_Get("developer", "0", CVF_TEMP);
    com_logfile = Cvar_Get("logfile", "0", CVF_TEMP);
    com_timescale = Cvar_Get("timescale", "1", CVF_CHEAT | CVF_SYSTEMINFO);
    com_fixedtime = Cvar_Get("fixedtime", "0", CVF_CHEAT);
    com_showtrace = Cvar_Get("com_showtrace", "0", CVF_CHEAT);
    com_dropsim = Cvar_Get("com_dropsim", "0", CVF_CHEAT);
    com_viewlog = Cvar_Get("viewlog", "0", CVF_CHEAT);
    com_speeds = Cvar_Get("com_speeds", "0", 0);
    com_timedemo = Cvar_Get("timedemo", "0", CVF_CHEAT);
    com_cameraMode = Cvar_Get("com_cameraMode", "0", CVF_CHEAT);
    com_cl_paused = Cvar_Get("cl_paused", "0", CVF_ROM);
    com_sv_paused = Cvar_Get("sv_paused", "0", CVF_ROM);
    com_clPacketDelay = Cvar_Get("cl_packetdelay", "0", CVF_CHEAT);
    com_svPacketDelay = Cvar_Get("sv_packetdelay", "0", CVF_CHEAT);
    com_sv_running = Cvar_Get("sv_running", "0", CVF_ROM);
    com_cl_running = Cvar_Get("cl_running", "0", CVF_ROM);
    com_buildScript = Cvar_Get("com_buildScript", "0", 0);
    com_introPlayed = Cvar_Get("com_introplayed", "0", CVF_ARCHIVE);

    // A dedicated server always keeps its console window visible.
    if (com_dedicated->intValue && !com_viewlog->intValue)
        Cvar_SetForced("viewlog", "1");

    if (com_developer->intValue) {
        Cmd_AddCommand("error", Com_Error_f);
        Cmd_AddCommand("crash", Com_Crash_f);
        Cmd_AddCommand("freeze", Com_Freeze_f);
    }
    Cmd_AddCommand("quit", Com_Quit_f);
    Cmd_AddCommand("changeVectors", MSG_ChangeVectors_f);   // the message layer's report
    Cmd_AddCommand("writeconfig", Com_WriteConfig_f);

    Cvar_Get("version", VERSION_TEXT, CVF_ROM | CVF_SERVERINFO);
}

static void Com_Error_f(void)
{
    if (Cmd_ArgCount() > 1)
        Com_RaiseError(ERRLVL_DROP, "Testing drop error");
    Com_RaiseError(ERRLVL_FATAL, "Testing fatal error");
}

static void Com_Freeze_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("freeze <seconds>\n");
        return;
    }
    float seconds = (float)atof(Cmd_ArgAt(1));
    if (!(seconds == seconds))   // not a number: would never end
        seconds = 0;
    int start = Com_CurrentMsec();
    for (;;) {
        int now = Com_CurrentMsec();
        if ((now - start) * 0.001 > seconds)
            break;
    }
}

static void Com_Crash_f(void)
{
    // At once and without any shutdown step; a non-zero exit status marks
    // the end as abnormal.
    _exit(3);
}

static void Com_Quit_f(void)
{
    Com_QuitEngine();
}

static void Com_WriteConfig_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("Usage: writeconfig <filename>\n");
        return;
    }
    char name[MAX_JPATH];
    J_strncpyz(name, Cmd_ArgAt(1), sizeof(name));
    Com_AddDefaultExtension(name, sizeof(name), ".cfg");
    Com_PrintToConsole("Writing %s.\n", name);
    Com_SaveConfigFile(name);
}

// ---------------------------------------------------------------------------
// Configuration

void Com_SaveConfigFile(const char *path)
{
    int f = FS_FOpenFileWrite(path);
    if (!f) {
        Com_PrintToConsole("Couldn't write %s.\n", path);
        return;
    }
    FS_PrintToFile(f, "// generated by jexal, do not modify\n");
    Key_SaveBindings(f);
    Cvar_WriteArchived(f);
    FS_CloseHandle(f);
}

void Com_SaveConfigIfChanged(void)
{
    if (!startupComplete)
        return;
    if (!(cvarChangedFlags & CVF_ARCHIVE))
        return;
    cvarChangedFlags &= ~CVF_ARCHIVE;
    Com_SaveConfigFile(JEXAL_CONFIG_FILE);
}

// ---------------------------------------------------------------------------
// Start-up

void Com_Startup(char *commandLine)
{
    Com_PrintToConsole("%s\n", VERSION_TEXT);

    // Until start-up is complete no frame exists to go back to.  The quit
    // that follows the fatal exit must not shut down what never started,
    // so the error stays "in progress" as after a fatal one.
    if (setjmp(com_recoveryPoint)) {
        errorInProgress = 1;
        Sys_FatalError("Error during initialization");
    }
    com_recoveryDisarmed = 0;

    Com_ClearPushedEvents();
    Z_SetupSmallZone();
    Cvar_Setup();
    com_cvarsReady = 1;
    Com_SplitStartupLines(commandLine);
    Cbuf_Setup();
    Z_SetupMainZone();
    Cmd_RegisterBuiltins();
    Com_ApplyStartupSets(nullptr);
    Key_RegisterBindCommands();
    FS_Setup();
    Com_OpenJournal();

    Cbuf_AddText("exec default.cfg\n");
    if (!Com_IsSafeStart())
        Cbuf_AddText("exec " JEXAL_CONFIG_FILE "\n");
    Cbuf_AddText("exec autoexec.cfg\n");
    Cbuf_RunBuffer();

    // Command-line sets win over the configuration files.
    Com_ApplyStartupSets(nullptr);
    Com_KeepJournalOff();

    com_dedicated = Cvar_Get("dedicated", "0", CVF_LATCH);
    Hunk_Setup();

    // What the configuration files set is not written back at once.
    cvarChangedFlags &= ~CVF_ARCHIVE;

    Com_RegisterCoreCvars();
    Sys_Startup();
    Netchan_RegisterCvars(Com_CurrentMsec() & 0xffff);
    VM_Startup();
    SV_OneTimeInit();

    // The start value of dedicated is not a switch.
    com_dedicated->changed = 0;
    if (!com_dedicated->intValue) {
        CL_InitClient();
        Sys_ShowConsole(com_viewlog->intValue, 0);
    }

    frameEventTime = comFrameTime = Com_CurrentMsec();
    // The first frame measures from here, not from the clock's zero (event
    // times are the system timer's, hours after it).
    lastFrameTime = frameEventTime;

    if (!Com_QueueStartupCommands() && !com_dedicated->intValue) {
        Cbuf_AddText("cinematic Tavilogo.RoQ\n");
        if (!com_introPlayed->intValue) {
            Cvar_SetForced("com_introplayed", "1");
            Cvar_SetForced("nextmap", "cinematic intro.RoQ");
        }
    }

    Cvar_SetForced("r_uiFullScreen", "1");
    CL_StartSubsystems();
    Cvar_SetForced("ui_singlePlayerActive", "0");

    startupComplete = 1;
    Com_CheckVectorUnit();
    Com_PrintToConsole("--- Common Initialization Complete ---\n");
    com_recoveryDisarmed = 1;
}

// ---------------------------------------------------------------------------
// The frame

int Com_ShortestFrame(void)
{
    int maxfps = Com_IntOf(com_maxfps);
    if (Com_IntOf(com_dedicated) || maxfps <= 0 || Com_IntOf(com_timedemo))
        return 1;
    return 1000 / maxfps;
}

int Com_AdjustFrameMsec(int msec)
{
    float timescale = com_timescale ? com_timescale->floatValue : 1.0f;
    if (Com_IntOf(com_fixedtime)) {
        msec = com_fixedtime->intValue;
    } else if (timescale != 0.0f) {
        msec = (int)(msec * timescale);
    } else if (Com_IntOf(com_cameraMode)) {
        msec = 0;
    }
    if (msec < 1 && timescale != 0.0f)
        msec = 1;

    int serverRunning = Com_IntOf(com_sv_running);
    int cap;
    if (Com_IntOf(com_dedicated)) {
        if (msec > HITCH_WARNING_MSEC && serverRunning)
            Com_PrintToConsole("Hitch warning: %i msec frame time\n", msec);
        cap = DEDICATED_FRAME_CAP;
    } else {
        cap = serverRunning ? LISTEN_FRAME_CAP : DEDICATED_FRAME_CAP;
    }
    return msec < cap ? msec : cap;
}

void Com_RunFrame(void)
{
    if (setjmp(com_recoveryPoint)) {
        // The error routine has done its work; this frame is over.
        com_recoveryDisarmed = 1;
        return;
    }
    com_recoveryDisarmed = 0;

    Com_SaveConfigIfChanged();

    if (com_viewlog && com_viewlog->changed) {
        if (com_dedicated->floatValue == 0.0f)
            Sys_ShowConsole(com_viewlog->intValue, 0);
        com_viewlog->changed = 0;
    }

    int speeds = Com_IntOf(com_speeds);
    int t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    if (speeds)
        t0 = Sys_ClockMsec();

    // Busy wait: events keep being dispatched while the frame waits.
    int shortest = Com_ShortestFrame();
    int msec;
    do {
        frameEventTime = comFrameTime = Com_EventLoop();
        if (lastFrameTime > frameEventTime)
            lastFrameTime = frameEventTime;   // the clock went back
        msec = frameEventTime - lastFrameTime;
    } while (msec < shortest);

    Cbuf_RunBuffer();

    if (com_altivec && com_altivec->changed) {
        Com_CheckVectorUnit();
        com_altivec->changed = 0;
    }

    lastFrameTime = frameEventTime;
    msec = Com_AdjustFrameMsec(msec);

    if (speeds)
        t1 = Sys_ClockMsec();

    SV_RunServerFrame(msec);

    if (com_dedicated->changed) {
        // Registering again applies a latched value.
        com_dedicated = Cvar_Get("dedicated", "0", CVF_LATCH);
        com_dedicated->changed = 0;
        if (com_dedicated->intValue) {
            CL_Shutdown();
            Sys_ShowConsole(1, 1);
        } else {
            CL_InitClient();
            Sys_ShowConsole(Com_IntOf(com_viewlog), 0);
        }
    }

    if (!com_dedicated->intValue) {
        if (speeds)
            t2 = Sys_ClockMsec();
        // frameEventTime keeps the time at which this frame began: the
        // client measures its input against it.
        Com_EventLoop();
        Cbuf_RunBuffer();
        if (speeds)
            t3 = Sys_ClockMsec();
        CL_RunFrame(msec);
        if (speeds)
            t4 = Sys_ClockMsec();
    } else if (speeds) {
        // No client work on a dedicated server: the client's share is empty
        // and the whole frame is the server's.
        t2 = t3 = t4 = Sys_ClockMsec();
    }

    if (speeds) {
        int all = t4 - t1;
        int sv = t2 - t1 - gameModuleMsec;
        int ev = (t3 - t2) + (t1 - t0);
        int cl = t4 - t3 - rendererFrontMsec - rendererBackMsec;
        Com_PrintToConsole("frame:%i all:%3i sv:%3i ev:%3i cl:%3i gm:%3i rf:%3i bk:%3i\n", frameCounter,
                           all, sv, ev, cl, gameModuleMsec, rendererFrontMsec, rendererBackMsec);
    }

    if (Com_IntOf(com_showtrace)) {
        Com_PrintToConsole("%4i traces  (%ib %ip) %4i points\n", cm_traceCount, cm_brushTraceCount,
                           cm_patchTraceCount, cm_pointCount);
        cm_traceCount = cm_brushTraceCount = cm_patchTraceCount = cm_pointCount = 0;
    }

    frameCounter++;
    com_recoveryDisarmed = 1;
}

// ---------------------------------------------------------------------------
// Quit

void Com_QuitEngine(void)
{
    // Inside an error the subsystems may be half torn down: leave at once.
    if (!errorInProgress) {
        SV_ShutdownServer("Server quit");
        CL_Shutdown();
        Com_CloseLogAndJournal();
        FS_Teardown();
    }
    Sys_Terminate();
}

// ---------------------------------------------------------------------------
// Services

void Com_CheckVectorUnit(void)
{
    static int asked;
    static int present;
    if (!Com_IntOf(com_altivec))
        return;
    if (!asked) {
        present = Sys_HasVectorUnit();
        asked = 1;
    }
    if (!present)
        Cvar_SetForced("com_altivec", "0");
}

int Com_LocalTime(localTimeRecord *out)
{
    time_t now = time(nullptr);
    if (out) {
        memset(out, 0, sizeof(*out));
        struct tm *local = localtime(&now);
        if (local) {
            out->seconds = local->tm_sec;
            out->minutes = local->tm_min;
            out->hours = local->tm_hour;
            out->dayOfMonth = local->tm_mday;
            out->month = local->tm_mon;
            out->yearsSince1900 = local->tm_year;
            out->weekday = local->tm_wday;
            out->dayOfYear = local->tm_yday;
            out->daylight = local->tm_isdst;
        }
    }
    return (int)(uint32_t)now;
}

float Com_SafeArcCos(float x)
{
    // acosf is NaN outside [-1, 1]; rounding in the callers' dot products
    // lands just outside often enough that the ends are clamped here.
    if (x >= 1.0f)
        return 0.0f;
    if (x <= -1.0f)
        return 3.1415927f;
    if (!(x == x))
        return 3.1415927f;
    float r = acosf(x);
    if (r > 3.1415927f || r < -3.1415927f)
        return 3.1415927f;
    return r;
}
