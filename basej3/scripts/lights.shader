// Light shaders: the XY falloff of each light as stages; the Z falloff is
// the first stage, "lights/squarelight1a.tga" unless the shader names one.

lights/defaultPointLight
{
	{
		map lights/round.tga
		edgeClamp
	}
}

lights/defaultDynamicLight
{
	{
		map lights/round.tga
		edgeClamp
	}
}

// A square light that turns slowly about its centre.
lights/square
{
	lightFalloffImage lights/squarelight1a.tga
	{
		map lights/square.tga
		edgeClamp
		rotate time * 0.1
	}
}
