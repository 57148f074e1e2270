// contrast: the screen copy with each channel raised to the third power,
// so dark parts fall away and bright parts stay.
#version 110

uniform sampler2D u_ColorMap;
uniform vec2 u_FBufScale;
uniform vec2 u_NPotScale;

void main()
{
    vec3 c = texture2D(u_ColorMap, gl_FragCoord.xy * u_FBufScale * u_NPotScale).rgb;
    gl_FragColor = vec4(c * c * c, 1.0);
}
