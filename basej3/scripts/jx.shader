// Surfaces of the sample map jx_rooms.

// Bricks: diffuse, bump and specular maps over the lightmap; drawn as one
// combined stage where multitexture is available.
textures/jx/wall
{
	surfaceparm stone
	diffuseMap textures/jx/wall.tga
	bumpMap textures/jx/wall_n.tga
	specularMap textures/jx/wall_s.tga
	lightMap $lightmap
}

textures/jx/floor
{
	surfaceparm stone
	diffuseMap textures/jx/floor.tga
	lightMap $lightmap
}

textures/jx/door
{
	surfaceparm metalsteps
	diffuseMap textures/jx/door.tga
	bumpMap $flat
	lightMap $lightmap
}

textures/jx/curve
{
	diffuseMap textures/jx/curve.tga
	lightMap $lightmap
}

// Slippery ice: the lightmapped picture with a faint environment shine.
textures/jx/ice
{
	surfaceparm slick
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/jx/ice.tga
		blendfunc filter
	}
	{
		map textures/jx/ice.tga
		blendfunc add
		tcGen environment
		rgb 0.25
	}
}

// Water: waves move the surface, the picture drifts and wobbles.
textures/jx/water
{
	surfaceparm water
	surfaceparm trans
	surfaceparm nomarks
	cull none
	deformVertexes wave 64 sin 0 2 0 0.5
	{
		map textures/jx/water.tga
		blendfunc blend
		alphaGen const 0.6
		rgbGen identity
		tcMod turb 0 0.05 0 0.2
		tcMod scroll 0.02 0.01
	}
}

textures/jx/fog
{
	surfaceparm fog
	surfaceparm nolightmap
	surfaceparm trans
	fogparms ( 0.5 0.55 0.6 ) 512
}

// Never drawn; a block without stages parses only when forced opaque.
textures/common/clip
{
	forceOpaque
	surfaceparm nodraw
	surfaceparm playerclip
	surfaceparm noimpact
	surfaceparm trans
}
