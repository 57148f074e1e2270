"""Shaders and GPU programs in the real engine: a start without a dedicated
server brings the renderer up on Wine's GL over Mesa, which builds the 17
GPU programs from the sample data tree and loads the sample shader scripts;
the console commands shaderlist and shaderexp answer in their formats."""

import re
import unittest

from harness import EngineDir, EXE, require

PROGRAMS = ["generic_single", "lighting_D_direct", "lighting_DB_direct", "lighting_DBS_direct", "lighting_D_omni",
            "lighting_DB_omni", "lighting_DBS_omni", "lighting_D_radiosity", "lighting_DB_radiosity",
            "lighting_DBS_radiosity", "reflection_C", "refraction_C", "dispersion_C", "skybox", "heatHaze", "blur",
            "contrast"]


def windowed(*commands):
    return ("set r_fullscreen 0", "set r_mode 3") + commands


@require(EXE)
class GPUPrograms(unittest.TestCase):
    def test_programs_are_built_from_the_data_tree(self):
        d = EngineDir("glsl_build")
        r = d.run(*windowed("wait 5;quit"), dedicated=False, timeout=120)
        r.check_clean_exit()
        loads = re.findall(r"^\.\.\.loading 'glsl/(\w+)_(vp|fp)\.glsl'$", r.log, re.M)
        self.assertEqual(loads, [(p, side) for p in PROGRAMS for side in ("vp", "fp")], r.describe())
        self.assertRegex(r.log, r"GPU Shaders load time = +\d+\.\d\d seconds\n")
        self.assertTrue(r.in_order("------- RB_InitGPUShaders -------\n", "GPU Shaders load time",
                                   "Initializing Shaders\n", "RE_Shutdown( 1 )\n",
                                   "------- RB_ShutdownGPUShaders -------\n"), r.describe())
        # (A fresh data tree has no console history yet: that line is no
        # shader's.)
        self.assertNotIn("Couldn't", r.log.replace("Couldn't read j3history.\n", ""))

    def test_without_shader_objects_nothing_is_built(self):
        # The driver offers GLSL, but its shader-object row is switched off:
        # no program is built and none of its entry points is called.
        d = EngineDir("glsl_off")
        r = d.run(*windowed("set r_ext_shader_objects 0", "wait 5;shaderlist lights;quit"), dedicated=False,
                  timeout=120)
        r.check_clean_exit()
        self.assertIn("------- RB_InitGPUShaders -------\nInitializing Shaders\n", r.log, r.describe())
        self.assertNotIn("...loading 'glsl/", r.log)
        self.assertIn("lights/defaultPointLight\n", r.log)

    def test_a_compile_error_stops_the_start_with_the_compilers_log(self):
        d = EngineDir("glsl_broken")
        d.write("basej3/glsl/contrast_fp.glsl", "#version 110\nvoid main() { gl_FragColor = undefinedThing; }\n")
        # The drop error ends the renderer's start; the client then starts
        # it again each frame (and fails again), so the run is cut short.
        r = d.run(*windowed("wait 5;quit"), dedicated=False, timeout=20)
        m = re.search(r"Couldn't compile (.*)", r.log)
        self.assertIsNotNone(m, r.describe())
        # Mesa's own log, which names the line and the undeclared identifier.
        self.assertIn("undefinedThing", m.group(0))
        self.assertNotIn("contrast_fp", m.group(1))


@require(EXE)
class ShaderCommands(unittest.TestCase):
    def test_shaderlist_and_shaderexp(self):
        d = EngineDir("shader_cmds")
        r = d.run(*windowed("wait 5;shaderlist lights;shaderexp 2 * 3 - 4;shaderexp time * 0.5;quit"),
                  dedicated=False, timeout=120)
        r.check_clean_exit()
        self.assertIn("-----------------------\n"
                      "2                  E     : lights/defaultPointLight\n"
                      "2                  E     : lights/defaultDynamicLight\n"
                      "2 total shaders\n"
                      "------------------\n", r.log, r.describe())
        self.assertIn("-----------------------\n5 total ops\n2.000000 result\n------------------\n", r.log)
        self.assertIn("-----------------------\n3 total ops\n", r.log)

    def test_every_sample_shader_loads_without_a_warning(self):
        d = EngineDir("shader_warnings")
        r = d.run(*windowed("wait 5;shaderlist;quit"), dedicated=False, timeout=120)
        r.check_clean_exit()
        start = r.index("Initializing Shaders\n")
        end = r.index("---------------------------------\n", start)
        self.assertEqual(r.log[start:end], "Initializing Shaders\n", r.describe())
        # The renderer's own shaders, all from the sample scripts (the
        # client's pictures are not part of them).
        listing = r.log[r.index("-----------------------\n", end):]
        for name in ("projectionShadow", "flareShader", "sun", "lights/defaultPointLight",
                     "lights/defaultDynamicLight"):
            self.assertRegex(listing, r"\n\d+ +E +: %s\n" % re.escape(name))


if __name__ == "__main__":
    unittest.main()
