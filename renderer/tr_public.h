// The renderer's exported operations, one per slot of RendererExportTable
// (renderer/renderer.h), declared once so that RE_ExchangeAPI and each
// operation's own file agree on the signature.
#pragma once

#include "renderer/renderer.h"

void RE_Shutdown(int destroyWindow);
void RE_StartRegistration(GLConfiguration *config, GLExtensionCaps *caps);
int RE_RegisterModel(const char *name);
int RE_RegisterAnimation(const char *name);
int RE_RegisterSkin(const char *name);
int RE_RegisterShaderMipped(const char *name);
int RE_RegisterShaderUnmipped(const char *name);
int RE_RegisterLightShader(const char *name);
void RE_LoadWorldMap(const char *mapName);
void RE_SetExternalVisData(const byte *vis);
void RE_FinishRegistration(void);
void RE_ResetScene(void);
void RE_AddRefEntityToScene(const RefEntity *entity);
void RE_AddSkeletalRefEntityToScene(const SkeletalRefEntity *entity);
void RE_AddRefDlightToScene(const RefDlight *light);
void RE_AddPolyToScene(int shader, int vertexCount, const PolyVertex *vertexes, int polyCount);
int RE_SampleLightGridAtPoint(const float point[3], float ambient[3], float directed[3], float direction[3]);
void RE_AddPointLightToScene(const float origin[3], float intensity, float r, float g, float b);
void RE_AddPointLightToScene2(const float origin[3], float intensity, float r, float g, float b);
void RE_RenderScene(const SceneDefinition *scene);
void RE_SetDrawColor(const float *rgba);
void RE_DrawStretchedPic(float x, float y, float w, float h,
                         float s1, float t1, float s2, float t2, int shader);
void Draw_StretchRaw(int x, int y, int w, int h, int columns, int rows,
                     const byte *data, int scratchImage, int dirty);
void RE_UploadCinematicFrame(int w, int h, int columns, int rows,
                             const byte *data, int scratchImage, int dirty);
void RE_BeginFrame(int stereoFrame);
void RE_FinishFrame(int *frontEndMsec, int *backEndMsec);
int RE_ProjectMarkFragments(int pointCount, const float (*points)[3], const float projection[3],
                            int maxPoints, float (*pointBuffer)[3],
                            int maxFragments, MarkFragment *fragmentBuffer);
int RE_InterpolateTag(TagOrientation *tag, int model, int startFrame, int endFrame,
                      float fraction, const char *tagName);
int RE_GetModelBindPose(SkeletonPose *pose, int model);
int RE_SetAnimation(SkeletonPose *pose, int animation, int startFrame, int endFrame,
                    float fraction, int multiply);
void RE_GetModelBounds(int model, float mins[3], float maxs[3]);
void RE_RegisterFont(const char *name, int pointSize, FontRecord *font);
void R_RemapShader(const char *oldShader, const char *newShader, const char *timeOffset);
int RE_NextEntityToken(char *buffer, int size);
int RE_PointVisibleFromPoint(const float a[3], const float b[3]);
void RE_CaptureVideoFrame(int width, int height, byte *captureBuffer, byte *encodeBuffer,
                          int motionJpeg);
