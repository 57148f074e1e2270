// The renderer's single entry point: takes the client's import table and
// hands back the export table.
#include <string.h>

#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"

RendererImportTable ri;
GLConfiguration glConfig;
GLExtensionCaps glExtCaps;

static RendererExportTable exportTable;

RendererExportTable *RE_ExchangeAPI(int apiVersion, const RendererImportTable *imports)
{
    // The copy comes first, so that even the mismatch message below goes
    // through the caller's print service.
    ri = *imports;
    exportTable = RendererExportTable{};

    if (apiVersion != REF_API_VERSION) {
        ri.Print(PRINT_PLAIN, "Mismatched REF_API_VERSION: expected %i, got %i\n",
                 REF_API_VERSION, apiVersion);
        return nullptr;
    }

    RendererExportTable &re = exportTable;
    re.Shutdown = RE_Shutdown;
    re.StartRegistration = RE_StartRegistration;
    re.RegisterModel = RE_RegisterModel;
    re.RegisterAnimation = RE_RegisterAnimation;
    re.RegisterSkin = RE_RegisterSkin;
    re.RegisterShaderMipped = RE_RegisterShaderMipped;
    re.RegisterShaderUnmipped = RE_RegisterShaderUnmipped;
    re.RegisterLightShader = RE_RegisterLightShader;
    re.LoadWorldMap = RE_LoadWorldMap;
    re.SetExternalVisData = RE_SetExternalVisData;
    re.FinishRegistration = RE_FinishRegistration;
    re.ResetScene = RE_ResetScene;
    re.AddRefEntityToScene = RE_AddRefEntityToScene;
    re.AddSkeletalRefEntityToScene = RE_AddSkeletalRefEntityToScene;
    re.AddRefDlightToScene = RE_AddRefDlightToScene;
    re.AddPolyToScene = RE_AddPolyToScene;
    re.SampleLightGridAtPoint = RE_SampleLightGridAtPoint;
    re.AddPointLightToScene = RE_AddPointLightToScene;
    re.AddPointLightToScene2 = RE_AddPointLightToScene2;
    re.RenderScene = RE_RenderScene;
    re.SetDrawColor = RE_SetDrawColor;
    re.DrawStretchedPic = RE_DrawStretchedPic;
    re.DrawStretchRaw = Draw_StretchRaw;
    re.UploadCinematicFrame = RE_UploadCinematicFrame;
    re.BeginFrame = RE_BeginFrame;
    re.FinishFrame = RE_FinishFrame;
    re.ProjectMarkFragments = RE_ProjectMarkFragments;
    re.InterpolateTag = RE_InterpolateTag;
    re.GetModelBindPose = RE_GetModelBindPose;
    re.SetAnimation = RE_SetAnimation;
    re.GetModelBounds = RE_GetModelBounds;
    re.RegisterFont = RE_RegisterFont;
    re.RemapShader = R_RemapShader;
    re.NextEntityToken = RE_NextEntityToken;
    re.PointVisibleFromPoint = RE_PointVisibleFromPoint;
    re.CaptureVideoFrame = RE_CaptureVideoFrame;
    return &exportTable;
}
