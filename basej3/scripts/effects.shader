// Shaders the renderer uses itself, and a few effects.

// A pulse that follows a table: half bright, full, half, dark, in a second.
table jxpulse { { 0.5, 1, 0.5, 0 } }

flareShader
{
	cull none
	{
		map effects/flare.tga
		blendfunc add
		rgbGen vertex
	}
}

sun
{
	cull none
	{
		map effects/flare.tga
		blendfunc add
		rgbGen identity
	}
}

projectionShadow
{
	polygonOffset
	deformVertexes projectionShadow
	{
		map $white
		blendfunc blend
		rgbGen const ( 0 0 0 )
		alphaGen const 0.5
	}
}

effects/pulse
{
	cull none
	{
		map effects/flare.tga
		blendfunc add
		rgb jxpulse[time]
	}
}

// Hot air over a surface: the picture behind it shimmers.
effects/heat
{
	cull none
	sort postProcess
	{
		stage heathazeMap
		map effects/ripple_n.tga
		deformMagnitude 2
		scroll 0, time * 0.2
	}
}

// Bright parts of the picture behind glow.
effects/glow
{
	cull none
	sort postProcess
	{
		stage bloomMap
		blurMagnitude 0.125
	}
}
