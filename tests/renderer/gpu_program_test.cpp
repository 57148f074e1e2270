// GPU programs: the build sequence and its failures on the fake GL, the
// GLSL availability rule, and the sample programs built on the real GL.
#include "shader_test_util.h"

namespace {

class GPUProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init();
        RendererTest_AddSampleGLSL();
    }

    // RB_InitGPUShaders with its prints; the error level it raised, or -1.
    int Build(std::string *printed, std::string *message = nullptr)
    {
        Test_StartPrintCapture();
        const int level = Test_CatchError([] { RB_InitGPUShaders(); }, message);
        *printed = Test_StopPrintCapture();
        return level;
    }
};

TEST_F(GPUProgramTest, BuildsTheSeventeenProgramsInOrder)
{
    std::string printed;
    ASSERT_EQ(Build(&printed), -1) << printed;
    EXPECT_EQ(printed.rfind("------- RB_InitGPUShaders -------\n", 0), 0u);
    EXPECT_NE(printed.find("GPU Shaders load time = "), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - 9), " seconds\n");

    // Every source asked for in table order, vertex shader first.
    std::vector<std::string> expected;
    for (int p = 0; p < GPU_PROGRAM_COUNT; p++) {
        expected.push_back(std::string("glsl/") + RB_GPUProgramName(p) + "_vp.glsl");
        expected.push_back(std::string("glsl/") + RB_GPUProgramName(p) + "_fp.glsl");
    }
    std::vector<std::string> asked;
    for (const std::string &f : RendererTest_FilesAsked())
        if (f.compare(0, 5, "glsl/") == 0)
            asked.push_back(f);
    EXPECT_EQ(asked, expected);
    EXPECT_NE(printed.find("...loading 'glsl/lighting_DBS_omni_fp.glsl'\n"), std::string::npos);

    const int masks[GPU_PROGRAM_COUNT] = {0x103, 0x83, 0xe7, 0xef, 0x83, 0xe7, 0xef, 0x93, 0xf7,
                                          0xff,  0x81, 0x81, 0x81, 0x81, 0x3,  0x1,  0x1};
    for (int p = 0; p < GPU_PROGRAM_COUNT; p++) {
        EXPECT_NE(gpuPrograms[p].program, 0u) << p;
        EXPECT_EQ(gpuPrograms[p].attribs, masks[p]) << p;
    }
    // Generic attributes bound by name before linking, samplers fixed to
    // their units: lighting_DBS_omni binds five.
    EXPECT_EQ(fakegl::Count("BindAttribLocationARB(8,attr_TexCoord0)"), 11);
    EXPECT_EQ(fakegl::Count("BindAttribLocationARB(13,attr_Binormal)"), 6);
    EXPECT_EQ(fakegl::Count("BindAttribLocationARB(11,attr_TexCoord3)"), 3);
    EXPECT_EQ(gpuPrograms[GPU_LIGHTING_DBS_OMNI].u_AttenuationMapZ, 4);     // the fake's location order
    EXPECT_EQ(gpuPrograms[GPU_LIGHTING_DBS_OMNI].u_ColorMap, -1);           // not declared there
    EXPECT_EQ(fakegl::Count("Uniform1iARB(4,4)"), 2);    // DBS_omni's Z map and DBS_radiosity's deluxe map
    EXPECT_EQ(fakegl::Count("ValidateProgramARB"), GPU_PROGRAM_COUNT);
    EXPECT_EQ(fakegl::Count("LinkProgramARB"), GPU_PROGRAM_COUNT);

    // Shutdown deletes each program once and zeroes its record.
    fakegl::Clear();
    Test_StartPrintCapture();
    RB_ShutdownGPUShaders();
    EXPECT_EQ(Test_StopPrintCapture(), "------- RB_ShutdownGPUShaders -------\n");
    EXPECT_EQ(fakegl::DeletedObjects().size(), (size_t)GPU_PROGRAM_COUNT);
    for (const GPUProgram &p : gpuPrograms)
        EXPECT_EQ(p.program, 0u);
}

TEST_F(GPUProgramTest, WithoutTheShadingLanguageNothingIsBuilt)
{
    struct Case {
        const char *what;
        void (*disable)(void);
    } cases[] = {
        {"shading language", [] { glExtCaps.shadingLanguage100 = 0; }},
        {"shader objects (r_ext_shader_objects 0)", [] { glExtCaps.shaderObjects = 0; }},
        {"vertex shader", [] { glExtCaps.vertexShader = 0; }},
        {"fragment shader", [] { glExtCaps.fragmentShader = 0; }},
        {"a missing entry point", [] { jglUseProgramObjectARB = nullptr; }},
        {"another missing entry point", [] { jglBindAttribLocationARB = nullptr; }},
    };
    for (const Case &c : cases) {
        fakegl::Install(true);
        c.disable();
        EXPECT_FALSE(R_GLSLAvailable()) << c.what;
        const size_t askedBefore = RendererTest_FilesAsked().size();
        std::string printed;
        ASSERT_EQ(Build(&printed), -1) << c.what;
        EXPECT_EQ(printed, "------- RB_InitGPUShaders -------\n") << c.what;
        EXPECT_EQ(RendererTest_FilesAsked().size(), askedBefore) << c.what;
        EXPECT_EQ(fakegl::Calls().size(), 0u) << c.what;
        // Binds through the program cache never reach the (maybe null) entry.
        GL_UseProgram(5);
        EXPECT_EQ(fakegl::Calls().size(), 0u) << c.what;
        Test_StartPrintCapture();
        RB_ShutdownGPUShaders();
        EXPECT_EQ(Test_StopPrintCapture(), "------- RB_ShutdownGPUShaders -------\n");
        EXPECT_TRUE(fakegl::DeletedObjects().empty());
    }
}

TEST_F(GPUProgramTest, BuildFailuresAreDropErrorsWithTheLog)
{
    std::string printed, message;
    ShaderTest_Init();      // forgets every file: generic_single_vp is missing
    ASSERT_EQ(Build(&printed, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Couldn't load glsl/generic_single_vp.glsl");

    // A compile error carries the compiler's log, not the file name.
    ShaderTest_Init();
    RendererTest_AddSampleGLSL();
    const std::string broken = "#version 110\n#error broken\nvoid main() {}\n";
    RendererTest_AddFile("glsl/lighting_D_omni_fp.glsl", std::vector<byte>(broken.begin(), broken.end()));
    fakegl::Config().compileLog = "0:2(1): error: broken";
    ASSERT_EQ(Build(&printed, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Couldn't compile 0:2(1): error: broken");
    EXPECT_NE(gpuPrograms[GPU_LIGHTING_DB_DIRECT].program, 0u);   // built before the failure
    // The source was handed over with its own length (no terminator needed).
    EXPECT_EQ(fakegl::Sources().back(), broken);

    ShaderTest_Init();
    RendererTest_AddSampleGLSL();
    fakegl::Config().failLink = true;
    fakegl::Config().programLog = "error: varying mismatch";
    ASSERT_EQ(Build(&printed, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "error: varying mismatch\nshaders failed to link");

    ShaderTest_Init();
    RendererTest_AddSampleGLSL();
    fakegl::Config().failValidate = true;
    fakegl::Config().programLog = "validation: sampler units";
    ASSERT_EQ(Build(&printed, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "validation: sampler units\nshaders failed to validate");
}

TEST_F(GPUProgramTest, InfoLogLimit)
{
    const GLhandleARB shader = jglCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    fakegl::Config().infoLogLength = 4096;     // 4095 characters and the terminator
    const std::string whole = RB_PrintInfoLog(shader);
    EXPECT_EQ(whole, std::string(4095, 'x'));
    fakegl::Config().infoLogLength = 4097;
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { RB_PrintInfoLog(shader); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "RB_PrintInfoLog: max length >= sizeof(msg)");

    const char *source = "void main() {}";
    jglShaderSourceARB(shader, 1, &source, nullptr);
    fakegl::Config().infoLogLength = -1;
    EXPECT_STREQ(RB_PrintShaderSource(shader), source);
}

// The sample programs on the real GL (Wine's opengl32 over Mesa): each
// compiles, links and validates with its samplers on their units.
TEST(GPUProgramGL, SampleProgramsBuildOnTheRealDriver)
{
    RendererTest_Init();
    Cvar_SetForced("r_texturebits", "32");
    Test_StartPrintCapture();
    RendererTest_StartRenderer();
    const std::string printed = Test_StopPrintCapture();
    ASSERT_TRUE(R_GLSLAvailable());
    EXPECT_NE(printed.find("------- RB_InitGPUShaders -------\n"), std::string::npos);
    EXPECT_NE(printed.find("GPU Shaders load time = "), std::string::npos);
    for (int p = 0; p < GPU_PROGRAM_COUNT; p++) {
        const GPUProgram &program = gpuPrograms[p];
        ASSERT_NE(program.program, 0u) << RB_GPUProgramName(p);
        GLint linked = 0, valid = 0;
        jglGetObjectParameterivARB(program.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        jglGetObjectParameterivARB(program.program, GL_OBJECT_VALIDATE_STATUS_ARB, &valid);
        EXPECT_TRUE(linked && valid) << RB_GPUProgramName(p);
    }
    // Every sampler and per-draw uniform the drawing routines write exists.
    const GPUProgram &omni = gpuPrograms[GPU_LIGHTING_DBS_OMNI];
    for (int location : {omni.u_DiffuseMap, omni.u_NormalMap, omni.u_SpecularMap, omni.u_AttenuationMapXY,
                         omni.u_AttenuationMapZ, omni.u_ViewOrigin, omni.u_LightOrigin, omni.u_LightColor,
                         omni.u_SpecularExponent})
        EXPECT_GE(location, 0);
    const GPUProgram &haze = gpuPrograms[GPU_HEATHAZE];
    for (int location : {haze.u_ColorMap, haze.u_NormalMap, haze.u_DeformMagnitude, haze.u_FBufScale,
                         haze.u_NPotScale, haze.u_ProjectionMatrixTranspose})
        EXPECT_GE(location, 0);
    const GPUProgram &dispersion = gpuPrograms[GPU_DISPERSION_C];
    for (int location : {dispersion.u_ColorMap, dispersion.u_ViewOrigin, dispersion.u_EtaRatio,
                         dispersion.u_FresnelPower, dispersion.u_FresnelScale, dispersion.u_FresnelBias})
        EXPECT_GE(location, 0);
    RE_Shutdown(1);
}

}  // namespace
