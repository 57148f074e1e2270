// Surfaces of the renderer's reference rooms (maps/jx_refroom.bsp).  The
// other surfaces of those rooms take the implicit shader of their picture
// (textures/jxw/<name>.tga), lightmapped where the map gives a lightmap.

// Room b's floor and pillar: a dim ambient, so that lights show on them.
textures/jxw/bfloor
{
	{
		stage diffuseMap
		map textures/jxw/white.tga
		rgbGen const ( 0.25 0.25 0.25 )
	}
}

// Room c's ceiling: the sky box of one colour per side and a cloud layer.
textures/jxw/sky
{
	surfaceparm sky
	surfaceparm noimpact
	surfaceparm nolightmap
	skyparms env/jxsky 128 -
	{
		map textures/jxw/clouds.tga
		blendfunc add
		tcMod scroll 0.05 0
	}
}

// Room d's mirror and portal: the view behind them shows whole (the stage
// adds no colour, only the depth that hides the wall behind); the fade
// range keeps them views from across the room.
textures/jxw/mirror
{
	portal
	{
		map $white
		blendfunc GL_ZERO GL_ONE
		depthWrite
		alphaGen portal 4096
	}
}

textures/jxw/portal
{
	portal
	{
		map $white
		blendfunc GL_ZERO GL_ONE
		depthWrite
		alphaGen portal 4096
	}
}

// Room c's fog over the east half of the floor.
textures/jxw/fog
{
	surfaceparm fog
	surfaceparm trans
	surfaceparm nolightmap
	fogparms ( 0.2 0.3 0.9 ) 128
}

// The patches of room e, drawn from both sides.
textures/jxw/curve
{
	cull none
	{
		map textures/jxw/white.tga
		rgbGen identity
	}
}

// A flare surface draws nothing itself: the flare pass draws its glow.
textures/jxw/flare
{
	surfaceparm nolightmap
}
