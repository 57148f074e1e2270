// What the client and its sample modules draw with: plain colour (set with
// the draw colour for 2D, the vertex colours for scene polygons) and the
// character set.

white
{
	nopicmip
	{
		map $whiteimage
		blendfunc blend
		rgbGen vertex
		alphaGen vertex
	}
}

gfx/2d/bigchars
{
	nopicmip
	nomipmaps
	{
		map gfx/2d/bigchars.tga
		blendfunc blend
		rgbGen vertex
		alphaGen vertex
	}
}

console
{
	nopicmip
	{
		map $whiteimage
		rgbGen const ( 0.05 0.07 0.12 )
	}
}

// The sample client game module's entity boxes: lit by nothing, coloured by
// their vertexes.
sample/entitybox
{
	cull none
	{
		map $whiteimage
		rgbGen vertex
	}
}
