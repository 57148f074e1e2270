"""The renderer's world drawn by the sample client game module in a local
game: the engine's own server runs the reference rooms (maps/jx_refroom.bsp,
tools/mapgen/maps/jx_refroom.txt), the player stands in room a at its spawn
point looking along +x, and the picture taken once the game is joined shows
the room's lightmapped floor to the byte on the fixed-function path."""

import unittest

from harness import EXE, EngineDir, require
from scene_driver import FIXED, Picture

# Room a's floor picture (255, 128, 0) times its lightmap (128, 255, 128),
# doubled by the default light scale of 2 and saturated.
LIT_FLOOR = (255, 255, 0)


@require(EXE)
class WorldInTheGame(unittest.TestCase):
    def test_the_game_module_draws_the_lightmapped_room(self):
        d = EngineDir("world-game")
        # activeAction runs when the first snapshot has arrived, so the
        # picture is the game's view whatever the machine's pace.
        r = d.run(*FIXED, 'set activeAction "wait 20; screenshot; wait 10; quit"', "map jx_refroom",
                  dedicated=False, timeout=120)
        r.check_clean_exit()
        self.assertIn("cgame: loaded maps/jx_refroom.bsp", r.log)
        self.assertNotIn("the renderer holds no world", r.log)
        self.assertNotIn("ERROR", r.log)
        shot = Picture(d.read("basej3/screenshots/shot0000.tga", binary=True))
        self.assertEqual((shot.width, shot.height), (640, 480))
        # The bottom rows look down at the floor some 70 to 90 units ahead
        # of the player's feet, well inside the room.
        self.assertEqual(shot.region(160, 430, 480, 480), {LIT_FLOOR})
        # Above the horizon the far wall and the ceiling: no floor there.
        self.assertNotIn(LIT_FLOOR, shot.region(160, 60, 480, 200))


if __name__ == "__main__":
    unittest.main()
