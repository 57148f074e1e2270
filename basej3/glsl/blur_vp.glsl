// blur: the second pass of bloom, a blur of the contrast pass added to the
// original picture.  Vertex side: the position only.
#version 110

void main()
{
    gl_Position = ftransform();
}
