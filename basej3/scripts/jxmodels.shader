// Shaders of the renderer's test models (models/jxtest, written by
// tools/modelgen): one plain colour for each level of detail of the cube,
// and a lit surface for the skeletal arm: a dim ambient, so that lights show
// on it.

models/jxtest/lod0
{
	{
		map $white
		rgbGen const ( 1 0 0 )
	}
}

models/jxtest/lod1
{
	{
		map $white
		rgbGen const ( 0 1 0 )
	}
}

models/jxtest/lod2
{
	{
		map $white
		rgbGen const ( 1 1 0 )
	}
}

models/jxtest/lit
{
	{
		stage diffuseMap
		map $white
		rgbGen const ( 0.25 0.25 0.25 )
	}
}
