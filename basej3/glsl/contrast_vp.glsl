// contrast: the first pass of bloom, keeping the bright parts of the
// picture behind the surface.  Vertex side: the position only.
#version 110

void main()
{
    gl_Position = ftransform();
}
