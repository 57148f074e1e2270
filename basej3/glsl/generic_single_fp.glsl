// generic_single: the colour map times the vertex colour.
#version 110

uniform sampler2D u_ColorMap;

varying vec2 var_TexColor;
varying vec4 var_Color;

void main()
{
    gl_FragColor = texture2D(u_ColorMap, var_TexColor) * var_Color;
}
